// kxcfg3: the full-screen editor of the robot's configuration file.
#include <cstdio>
#include <string>

#include "common/colourtext.h"
#include "common/config.h"
#include "common/configload.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/programexit.h"
#include "common/services.h"
#include "common/version.h"
#include "common/startdir.h"
#include "kxcfg3/batchedit.h"
#include "kxcfg3/cmdline.h"
#include "kxcfg3/editbuffer.h"
#include "kxcfg3/menu.h"
#include "kxcfg3/rules.h"
#include "kxcfg3/save.h"
#include "kxcfg3/textcmd.h"
#include "kxcfg3/titlebar.h"
#include "kxcfg3/waitkey.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/cursorshape.h"
#include "platform/files.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace {

// A message with colour codes as plain text for standard error.
std::string plainMessage(const std::string& text) { return cp437ToUtf8(plainText(text)); }

void restoreTerminal() { terminalStop(false); }

// The terminal has been taken; until then a way out prints the screen's rows.
bool terminalTaken = false;

bool giveTerminalBack() {
    if (!terminalTaken)
        return false;
    restoreTerminal();
    return true;
}

// Where the editor is put together: the lower layers' services it uses. No fatal
// stop and no stop check: the editor reports a failed file and goes on, and waits
// for a locked file until it is free.
void assembleEditor() {
    ProgramServices s;
    s.giveTerminalBack = giveTerminalBack;
    programServicesInstall(s);
}

// The editor has no log window of its own: a message it logs while it runs (a
// melody file it cannot write) shows on the rows under the title, as the robot's.
ScreenLayout editorLayout(int cols, int rows) {
    return ScreenLayout{.width = cols, .logBottom = 5, .consoleRows = rows - 5};
}

// On the terminal thread, under the screen lock: the grid takes the new size, and
// the main thread draws the screen again at its next look for a key.
void onResize(int cols, int rows) {
    screenResize(cols, rows);
    ScreenLayout l = editorLayout(cols, rows);
    l.logLine = screenLayout().logLine;
    consoleSetLayout(l);
    keyWaitRedrawSoon();
}

// Loads the configuration and returns what went wrong on the way (a damaged
// configuration file, a melody file that could not be rewritten), one message
// each: the load prints before there is a screen to keep it.
struct EditorLoad {
    std::vector<std::string> notes;
    int bbbsReadCode = 0;
};

EditorLoad loadConfiguration() {
    FILE* echo = std::tmpfile();
    consoleSetEcho(echo);
    ConfigLoadResult loaded = LoadConfigForEditor();
    consoleSetEcho(nullptr);
    EditorLoad r{{}, loaded.bbbsReadCode};
    std::vector<std::string>& notes = r.notes;
    if (!loaded.problem.empty())
        notes.push_back(loaded.problem);
    if (!echo)
        return r;
    std::rewind(echo);
    char line[256];
    while (std::fgets(line, sizeof line, echo)) {
        std::string text = line;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        if (!text.empty())
            notes.push_back(utf8ToCp437(text));  // the echo is UTF-8; notes are the screen's text
    }
    std::fclose(echo);
    return r;
}

// The messages as the one line at the bottom of the main menu.
std::string oneLine(const std::vector<std::string>& notes) {
    std::string line;
    for (const std::string& n : notes)
        line += (line.empty() ? "" : "  ") + n;
    return line;
}

void printMessages(const std::vector<std::string>& messages) {
    for (const std::string& m : messages)
        std::fprintf(stderr, "%s\n", plainMessage(m).c_str());
}

void printNote(const std::string& note) {
    if (!note.empty())
        std::fprintf(stderr, "kxcfg3: %s\n", plainMessage(note).c_str());
}

void printNotes(const std::vector<std::string>& notes) {
    for (const std::string& n : notes)
        printNote(n);
}

// --set: the changes go into the edit buffer through the screens' rules, and
// the file is saved as "Exit and save" saves it; a refusal saves nothing.
int setFields(const EditorArgs& a) {
    // The rules redraw what they change: on a grid no terminal shows.
    screenInit(80, 25);
    LoadEditBuffer();
    std::string error;
    std::vector<std::string> notes;
    if (!applyChanges(a.changes, a.expert, error, notes)) {
        std::fprintf(stderr, "kxcfg3: %s; nothing saved.\n", plainMessage(error).c_str());
        return 1;
    }
    printNotes(notes);
    SaveResult r = SaveAndExit();
    printMessages(r.messages);
    return r.saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    assembleEditor();
    startDirectory();
    const EditorArgs a = parseEditorArgs(std::vector<std::string>(argv + 1, argv + argc));
    switch (a.mode) {
    case EditorArgs::Mode::Help: std::fputs(editorUsageText().c_str(), stdout); return 0;
    case EditorArgs::Mode::Version:
        std::fputs(programVersionText("kxcfg3").c_str(), stdout);
        return 0;
    case EditorArgs::Mode::Bad:
        std::fprintf(stderr, "kxcfg3: %s\nTry \"kxcfg3 --help\".\n", a.problem.c_str());
        return 2;
    default: break;
    }
    if (!clockFromEnvironment()) {
        std::fprintf(stderr, "%s\n", clockEnvironmentProblem().c_str());
        return 2;
    }
    setExpertMode(a.expert);
    if (a.mode == EditorArgs::Mode::Load)
        return loadCommand(a.loadFile, a.makeDirs);
    const bool commandLine = a.mode == EditorArgs::Mode::Dump || a.mode == EditorArgs::Mode::Set;
    // The command-line forms work only on a whole file, and leave melody.kx alone.
    EditorLoad loaded;
    if (commandLine) {
        const ConfigLoadResult whole = loadForCommandLine();
        if (!whole.problem.empty()) {
            std::fprintf(stderr, "kxcfg3: %s; nothing done.\n",
                         plainMessage(whole.problem).c_str());
            return 1;
        }
        loaded.bbbsReadCode = whole.bbbsReadCode;
    } else {
        loaded = loadConfiguration();
    }
    const bool found = fileExists(cfg.bbbsDir + "bbbscfg4.000");
    setTitleColour(found ? 1 : 4);
    rulesStart(cfg.bbbsDir, found && loaded.bbbsReadCode == 0);
    if (a.mode == EditorArgs::Mode::Dump)
        return dumpCommand();
    if (a.mode == EditorArgs::Mode::Set)
        return setFields(a);
    setBackgroundNote(oneLine(loaded.notes));

    // The fields' cursor is an underline, as on the PC's text screen.
    cursorShapeWant(CursorShape::Underline);
    std::string err;
    TerminalCallbacks shown;
    shown.layOut = [](int cols, int rows) { consoleSetLayout(editorLayout(cols, rows)); };
    shown.resized = onResize;
    if (!terminalStart("kxcfg3", err, std::move(shown))) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    terminalTaken = true;
    titleClockStart();
    keyWaitReset();
    keyWaitSetHold(terminalTooSmall);
    LoadEditBuffer();
    SaveResult r = MenuLoop();
    titleClockStop();
    terminalStop(false);
    printMessages(r.messages);
    const bool failed = !r.saved && !r.messages.empty();
    return failed ? 1 : 0;
}
