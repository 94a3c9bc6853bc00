#include "robot/moon.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <random>

#include "common/config.h"
#include "common/console.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "robot/nodemsg.h"
#include "robot/reporttext.h"

namespace {

constexpr int moonOdds = 999999;
constexpr int moonNumber = 751003;
constexpr int moonPauseMs = 70;
constexpr int rippleSteps = 11;
constexpr int colourSteps = 8;
constexpr uint8_t colourStepValue = 0x11;  // foreground and background one down

// The console's poll draws on the main thread only. Seeded at the first draw, not
// at every start: the seed's source asks the processor what it offers, which is
// slow under a hypervisor.
std::mt19937& moonRandom() {
    static std::mt19937 drawn{std::random_device{}()};
    return drawn;
}

// The next strike while the moon is full, drawn for the poll interval it was drawn at.
// Main thread.
bool strikeDrawn = false;
int strikePollMs = 0;
std::chrono::steady_clock::time_point strikeAt;

void moonNightStrike() {
    moonNightEffect(std::uniform_int_distribution<int>(0, 1)(moonRandom()) == 0, moonPauseMs);
}

}  // namespace

int moonAgeOf(int year, int month, int day) {
    int h = year / 100;
    int m = month > 2 ? month - 2 : month + 10;
    int n = (year % 19) * 11 + h / 3 + h / 4 + 8 - h + m + day;
    return n % 30;
}

int moonAge() {
    if (!cfg.fullmoonStatus)
        return 0;
    LocalTime now = clockNow();
    return moonAgeOf(now.year, now.month, now.day);
}

void reportFullmoon(int node) {
    const FullmoonFigures f = fullmoonFigures(moonAge());
    std::string prefix = replyPrefix();
    if (f.full) {
        sendNodeMessage(node, formatText("%sIt's full moon right now! I'm losing my mind, I can "
                                         "feel it",
                                         prefix.c_str()));
    } else {
        sendNodeMessage(node, formatText("%sIt's about %d days to next full moon.", prefix.c_str(),
                                         f.daysToFull));
    }
    logReportSent(" `7Moonphase info sent to ", "local ", "node ", node);
}

void logFullMoonMadness() {
    if (isFullMoonAge(moonAge()))
        logLineF(" I'm loosing my mind!");
}

int64_t moonNightDelayMs(int pollMs) {
    std::geometric_distribution<int64_t> failures(1.0 / moonOdds);
    return (failures(moonRandom()) + 1) * std::max(1, pollMs);
}

// A new poll interval (the idle switch, a key) draws afresh, which the odds of
// independent polls allow.
int64_t moonNightDuty(int pollMs) {
    if (!isFullMoonAge(moonAge())) {
        strikeDrawn = false;
        return -1;
    }
    auto now = std::chrono::steady_clock::now();
    if (strikeDrawn && strikePollMs == pollMs && now >= strikeAt) {
        moonNightStrike();
        strikeDrawn = false;
        now = std::chrono::steady_clock::now();
    }
    if (!strikeDrawn || strikePollMs != pollMs) {
        strikeAt = now + std::chrono::milliseconds(moonNightDelayMs(pollMs));
        strikePollMs = pollMs;
        strikeDrawn = true;
    }
    return std::chrono::ceil<std::chrono::milliseconds>(strikeAt - now).count();
}

bool moonNightStrikes(int draw) { return draw == moonNumber; }

// Every character but the blank moves one code on (255 is passed over going
// forward, 0 going back).
void moonRippleStep(int direction) {
    ScreenLock lk(screenMutex());
    for (int r = 1; r <= screenRows(); r++)
        for (int c = 1; c <= screenCols(); c++) {
            ScreenCell cell = screenCell(c, r);
            if (cell.ch == ' ')
                continue;
            cell.ch = static_cast<uint8_t>(cell.ch + direction);
            if (direction > 0 && cell.ch == 255)
                cell.ch = 0;
            if (direction < 0 && cell.ch == 0)
                cell.ch = 255;
            screenSetCell(c, r, cell);
        }
}

// Foreground and background colour of every cell one number down (or up).
void moonColourStep(int direction) {
    ScreenLock lk(screenMutex());
    for (int r = 1; r <= screenRows(); r++)
        for (int c = 1; c <= screenCols(); c++) {
            ScreenCell cell = screenCell(c, r);
            cell.attr = static_cast<uint8_t>(cell.attr - direction * colourStepValue);
            screenSetCell(c, r, cell);
        }
}

// The lock is let go between the steps, so that the terminal shows each of them.
void moonNightEffect(bool ripple, int pauseMs) {
    const int steps = ripple ? rippleSteps : colourSteps;
    void (*step)(int) = ripple ? moonRippleStep : moonColourStep;
    for (int direction : {+1, -1})
        for (int i = 0; i < steps; i++) {
            clockSleepMs(pauseMs);
            step(direction);
        }
}
