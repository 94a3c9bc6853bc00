#include "robot/localconsole.h"

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/process.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "robot/dispatcher.h"
#include "robot/nodemsg.h"
#include "robot/state.h"

namespace {

// The input row's contents, redrawn after other output scrolled it away. Guarded
// by the screen lock.
std::string inputPrompt;
std::string inputLine;
bool inputActive = false;

// Draws the prompt and the line typed so far on the console window's last row.
void drawInputRow() {
    ScreenLock lk(screenMutex());
    if (!inputActive)
        return;
    selectConsoleWindow();
    screenGotoXY(1, consoleRows - 1);
    screenSetAttr(0x07);
    screenClearEol();
    screenWrite(inputPrompt);
    std::string shown = inputLine;
    int room = screenWidth - static_cast<int>(inputPrompt.size()) - 1;
    if (static_cast<int>(shown.size()) > room)
        shown = shown.substr(shown.size() - room);
    screenWrite(shown);
}

void setInput(const std::string& prompt, const std::string& line, bool active) {
    ScreenLock lk(screenMutex());
    inputPrompt = prompt;
    inputLine = line;
    inputActive = active;
}

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos)
        return std::string();
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

} // namespace

std::string readConsoleLine(const std::string& prompt) {
    consoleSetInputRedraw(drawInputRow);
    std::string line;
    setInput(prompt, line, true);
    drawInputRow();
    while (!quitFlag) {
        int key = keyboardGet(1000);
        if (key == keyNone)
            continue;
        timeOfLastKey = UnixNow();
        if (key == keyEnter)
            break;
        if (key == keyBackspace || key == 127) {
            if (!line.empty())
                line.pop_back();
        } else if (key >= 32 && key <= 255 && line.size() < 80) {
            line += static_cast<char>(key);
        }
        setInput(prompt, line, true);
        drawInputRow();
    }
    setInput("", "", true);
    drawInputRow();
    setInput("", "", false);
    return quitFlag ? std::string() : line;
}

void handleConsoleLine(const std::string& line) {
    if (trimmed(line).empty())
        return;
    dispatchMessage(std::string(1, static_cast<char>(cfg.robotNode)) + line);
}

void runConsole() {
    while (!quitFlag) {
        std::string pending = takePendingCommand();
        if (!pending.empty()) {
            handleConsoleLine(pending);
            continue;
        }
        std::string line = readConsoleLine(consolePrompt);
        if (quitFlag)
            break;
        ConsolePrint(Target::Console, std::string("`7") + consolePrompt + line + "\r\n");
        // The linked node sees every typed line, QUIT included.
        if (consoleLinkNode != 0 && !trimmed(line).empty())
            sendNodeMessage(consoleLinkNode, replyPrefix() + line);
        handleConsoleLine(line);
    }
}
