// A small program on the terminal layer for the end-to-end tests: it shows a few
// code page 437 glyphs and colours (light blue on blue on the last row but one),
// shows each key as its count and number, rings the bell on 'b' and ends on 'q'; on
// 'f' it floods the terminal with changing screens for a while and then ends; on 's'
// it streams lines up rows 6 and below as fast as it can for a second and then says
// how many lines and frames that took; on 'n' it shows how many frames were sent
// before it. KX_DEMO_HOLD=release holds the frames until the start screen is
// drawn, as the robot does; KX_DEMO_HOLD=keep holds them and never releases them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "platform/terminal.h"

namespace {

void drawStartScreen(bool slowly) {
    std::unique_lock<std::recursive_mutex> lk(screenMutex());
    screenSetAttr(0x07);
    screenGotoXY(1, 1);
    screenWrite("glyphs: \xC4\x01\x84\xDB\xB3\x81");
    screenGotoXY(1, 2);
    screenSetAttr(0x1E);  // yellow on blue
    screenWrite("yellow on blue");
    screenSetAttr(0x07);
    screenWrite(" ");
    screenSetAttr(0x8C);  // blinking light red on black
    screenWrite("blinking red");
    screenSetAttr(0x07);
    screenGotoXY(1, 3);
    screenWrite("grid " + std::to_string(screenCols()) + " x " + std::to_string(screenRows()));
    // A bright foreground on its own colour, below the rows that are printed at the end.
    screenGotoXY(1, screenRows() - 1);
    screenSetAttr(0x19);
    screenWrite("light blue on blue");
    screenSetAttr(0x07);
    // The bottom right cell is the one a terminal makes hard to write.
    screenSetCell(screenCols(), screenRows(), ScreenCell{'#', 0x2A});
    if (slowly) {
        // A start that reads files between its drawings: without the hold, a frame
        // of the half-drawn screen goes out meanwhile.
        lk.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        lk.lock();
    }
    screenGotoXY(1, 4);
    screenWrite("keys:");
}

// Every cell changes its character and colour at every frame, so that each frame is
// many kilobytes of terminal output.
void flood(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (int frame = 0; std::chrono::steady_clock::now() < end; frame++) {
        {
            ScreenLock lk(screenMutex());
            for (int r = 1; r <= screenRows(); r++)
                for (int c = 1; c <= screenCols(); c++)
                    screenSetCell(c, r,
                                  ScreenCell{static_cast<uint8_t>('A' + (frame + c) % 26),
                                             static_cast<uint8_t>((frame + r + c) % 15 + 1)});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// A fast listing: every line scrolls the rows below the key line. Row 5 then reads
// "streamed L lines in T ms, F frames"; the last row shows the last line.
void stream(int ms) {
    const unsigned framesBefore = terminalFrames();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::milliseconds(ms);
    int lines = 0;
    while (std::chrono::steady_clock::now() < end) {
        ScreenLock lk(screenMutex());
        screenWindow(1, 6, screenCols(), screenRows());
        screenGotoXY(1, screenRows() - 5);
        screenWrite("\r\nline " + std::to_string(++lines));
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // Read before the summary is drawn, so that its own frame is not counted.
    const unsigned frames = terminalFrames() - framesBefore;
    ScreenLock lk(screenMutex());
    screenWindow(1, 1, screenCols(), screenRows());
    screenGotoXY(1, 5);
    screenWrite("streamed " + std::to_string(lines) + " lines in " + std::to_string(took.count()) +
                " ms, " + std::to_string(frames) + " frames");
}

}  // namespace

int main() {
    std::string err;
    const char* hold = std::getenv("KX_DEMO_HOLD");
    TerminalCallbacks callbacks;
    callbacks.holdFirstFrames = hold != nullptr;
    if (!terminalStart("Kestrix/2", err, std::move(callbacks))) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    drawStartScreen(hold != nullptr);
    if (hold && std::string(hold) == "release")
        terminalReleaseFrames();
    int count = 0;
    for (;;) {
        int k = keyboardGet(-1);
        if (k == 'n') {
            const unsigned frames = terminalFrames();
            ScreenLock lk(screenMutex());
            screenGotoXY(1, 5);
            screenWrite("frames before: " + std::to_string(frames));
            continue;
        }
        if (k == 'q')
            break;
        if (k == 'b') {
            screenPutChar(7);
            continue;
        }
        if (k == 's') {
            stream(1000);
            continue;
        }
        if (k == 'f') {
            // When nobody reads the terminal, the stop finds the terminal thread
            // still writing inside ncurses.
            flood(1500);
            terminalStop(true);
            return 0;
        }
        ScreenLock lk(screenMutex());
        screenGotoXY(1, 4);
        screenWrite("key " + std::to_string(++count) + ": " + std::to_string(k));
        screenClearEol();
    }
    {
        ScreenLock lk(screenMutex());
        screenGotoXY(1, 5);
        screenWrite("bye\r\n");
    }
    terminalStop(true);
    return 0;
}
