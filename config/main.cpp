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

} // namespace

int main(int argc, char** argv) {
    startDirectory();
    if (!clockFromEnvironment()) {
        std::fputs("KX_CLOCK must read \"YYYY-MM-DD HH:MM:SS\".\n", stderr);
        return 2;
    }
    setExpertMode(argc > 1 && LowerCase(argv[1]) == "pxtn!");
    LoadConfigForEditor();
    const bool found = fileExists(cfg.bbbsDir + "bbbscfg4.000");
    setTitleColour(found ? 1 : 4);
    rulesStart(cfg.bbbsDir, found && bbbsConfigReadCode() == 0);
    setBackgroundNote(configLoadProblem());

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
