#include "common/programexit.h"

#include <cstdio>
#include <unistd.h>

#include "common/console.h"
#include "common/services.h"
#include "platform/cp437.h"
#include "platform/screen.h"

// Prints the screen's rows down to the cursor, so the last messages stay in view
// after the program has ended (a PC screen kept them).
void dumpScreen() {
    ScreenLock lk(screenMutex());
    int cx, cy;
    screenCursorAbs(cx, cy);
    int last = cy;
    std::string row = screenRowText(cy);
    if (row.find_first_not_of(' ') == std::string::npos)
        last--;
    for (int r = 1; r <= last; r++) {
        std::string line = cp437ToUtf8(screenRowText(r));
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
    }
}

void ExitProgram(int code) {
    ConsolePrint(Target::Direct, "");
    bool (*giveBack)() = programServices().giveTerminalBack;
    if (giveBack && giveBack()) {
        // The terminal is the shell's again: whatever row the messages were drawn
        // on (a stop before the screen frame leaves the cursor at the top), a stop
        // that is not normal leaves them readable.
        if (code != 0)
            for (const std::string& line : consoleLastLogLines())
                std::fprintf(stderr, "%s\n", cp437ToUtf8(line).c_str());
    } else {
        dumpScreen();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(code);
}

void AbortProgram() { ExitProgram(1); }

void ExitProgramAtOnce(int code) { _exit(code); }

void abnormalExit(StopPhase phase) {
    constexpr const char* termination = "`7Kestrix/2: abnormal termination.";
    if (phase == StopPhase::Running)
        logLineF(std::string(" ") + termination);
    else
        ConsolePrint(Target::Direct, std::string(termination) + "\r\n");
    ExitProgram(1);
}
