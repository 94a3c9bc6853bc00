// kxcfg3: the full-screen editor of the robot's configuration file.
#include <cstdio>
#include <string>

#include "common/colourtext.h"
#include "common/config.h"
#include "common/configload.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/process.h"
#include "common/programexit.h"
#include "config/editbuffer.h"
#include "config/menu.h"
#include "config/rules.h"
#include "config/titlebar.h"
#include "config/waitkey.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace {

// A message with colour codes as plain text for standard error.
std::string plainMessage(const std::string& text) { return cp437ToUtf8(plainText(text)); }

void restoreTerminal() { terminalStop(false); }

// Loads the configuration and returns what went wrong on the way (a damaged
// configuration file, a melody file that could not be rewritten), as one line for
// the bottom of the main menu: the load prints before there is a screen to keep it.
std::string loadConfiguration() {
    FILE* echo = std::tmpfile();
    consoleSetEcho(echo);
    LoadConfigForEditor();
    consoleSetEcho(nullptr);
    std::string note = configLoadProblem();
    if (!echo)
        return note;
    std::rewind(echo);
    char line[256];
    while (std::fgets(line, sizeof line, echo)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (!text.empty())
            note += (note.empty() ? "" : "  ") + text;
    }
    std::fclose(echo);
    return note;
}

} // namespace

int main(int argc, char** argv) {
    startDirectory();
    if (!clockFromEnvironment()) {
        std::fputs("KX_CLOCK must read \"YYYY-MM-DD HH:MM:SS\".\n", stderr);
        return 2;
    }
    setExpertMode(argc > 1 && LowerCase(argv[1]) == "pxtn!");
    const std::string loadNote = loadConfiguration();
    const bool found = fileExists(cfg.bbbsDir + "bbbscfg4.000");
    setTitleColour(found ? 1 : 4);
    rulesStart(cfg.bbbsDir, found && bbbsConfigReadCode() == 0);
    setBackgroundNote(loadNote);

    std::string err;
    if (!terminalStart("kxcfg3", err)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    consoleSetExitHook(restoreTerminal);
    consoleSetLayout(screenCols(), screenRows());
    titleClockStart();
    keyWaitReset();
    LoadEditBuffer();
    SaveResult r = MenuLoop();
    titleClockStop();
    terminalStop(false);
    for (const std::string& m : r.messages)
        std::fprintf(stderr, "%s\n", plainMessage(m).c_str());
    const bool failed = !r.saved && !r.messages.empty();
    return failed ? 1 : 0;
}
