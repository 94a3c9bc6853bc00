/*
 * Keeps the title line's colour and its clock. The painters take the screen lock and build the
 * title's attributes from the one atomic colour, while a single background thread rewrites the
 * time every second. Start and stop must be paired, since starting over a thread not yet joined
 * ends the program.
 */
#include "kxcfg3/titlebar.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/convert.h"
#include "common/infobar.h"
#include "kxcfg3/box.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/screen.h"

namespace {

std::atomic<int> colour{1};

std::mutex clockMtx;
std::condition_variable clockWake;
bool clockStopping = false;
std::thread clockThread;

void clockBody() {
    std::unique_lock<std::mutex> lk(clockMtx);
    while (!clockStopping) {
        WriteTitleClock(titleClockText());
        // Sleeps to the start of the next second: at 250 ms it waits 750. The wait frees clockMtx,
        // so titleClockStop can set the flag and cut it short; a stray wake only writes the time
        // once more.
        clockWake.wait_for(lk, std::chrono::milliseconds(1000 - clockNow().millis % 1000));
    }
}

uint8_t titleAttr(int fg) { return static_cast<uint8_t>(colour.load() << 4 | fg); }

}  // namespace

int titleColour() { return colour; }
void setTitleColour(int c) { colour = c; }

void ToggleTitleColour() {
    ScreenLock lk(screenMutex());
    colour = colour == 1 ? 4 : 1;
    for (int x = 1; x <= screenCols(); x++) {
        ScreenCell c = screenCell(x, 1);
        // 0x8F keeps the top bit and the foreground, so 0x1F turns into 0x4F and the clock's
        // characters stay.
        c.attr = static_cast<uint8_t>((c.attr & 0x8F) | colour << 4);
        screenSetCell(x, 1, c);
    }
}

std::string titleClockText() {
    LocalTime t = clockNow();
    return TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + "." + TwoDigits(t.second);
}

void DrawBackground(const std::string& note) {
    ScreenLock lk(screenMutex());
    // The window, cursor and colour stay as the drawer of the fields left them.
    SavedScreen keep;
    screenWindow(1, 1, screenCols(), screenRows());
    screenSetAttr(attrBackground);
    screenClearWindow();
    putText(1, 1, std::string(static_cast<size_t>(screenCols()), ' '), titleAttr(15));
    putText(1, 1, " KXCFG3 ", titleAttr(15));
    putText(70, 1, utf8ToCp437("│"), titleAttr(0));
    putText(72, 1, titleClockText(), titleAttr(15));
    if (!note.empty())
        putText(2, screenRows(), note.substr(0, static_cast<size_t>(screenCols() - 2)),
                attrPreview);
}

void titleClockStart() {
    clockStopping = false;
    clockThread = std::thread(clockBody);
}

void titleClockStop() {
    {
        std::lock_guard<std::mutex> lk(clockMtx);
        clockStopping = true;
    }
    clockWake.notify_all();
    if (clockThread.joinable())
        clockThread.join();
}
