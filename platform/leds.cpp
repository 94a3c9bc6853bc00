#include "platform/leds.h"

#include <linux/kd.h>
#include <mutex>
#include <sys/ioctl.h>

namespace {

std::mutex mtx;
int shown = 0;         // our mask (ledNum, ledCaps, ledScroll)
bool touched = false;  // an LED was set since the last restore
std::function<void(int)> sink;

// The kernel numbers the LEDs differently from our mask.
int toKernel(int mask) {
    return (mask & ledNum ? LED_NUM : 0) | (mask & ledCaps ? LED_CAP : 0) |
           (mask & ledScroll ? LED_SCR : 0);
}

int fromKernel(int led) {
    return (led & LED_NUM ? ledNum : 0) | (led & LED_CAP ? ledCaps : 0) |
           (led & LED_SCR ? ledScroll : 0);
}

}  // namespace

bool ledsOnConsole() {
    char type = 0;
    return ioctl(0, KDGKBTYPE, &type) == 0;
}

void ledsSet(int mask, int which) {
    std::lock_guard<std::mutex> lk(mtx);
    which &= ledNum | ledCaps | ledScroll;
    if (sink) {
        shown = (shown & ~which) | (mask & which);
        touched = true;
        sink(shown);
        return;
    }
    if (!ledsOnConsole())
        return;
    if (!touched) {
        // The LEDs we do not name keep what the console showed before.
        char led = 0;
        if (ioctl(0, KDGETLED, &led) == 0)
            shown = fromKernel(led);
    }
    int next = (shown & ~which) | (mask & which);
    if (ioctl(0, KDSETLED, toKernel(next)) == 0) {
        shown = next;
        touched = true;
    }
}

int ledsShown() {
    std::lock_guard<std::mutex> lk(mtx);
    return shown;
}

void ledsRestore() {
    std::lock_guard<std::mutex> lk(mtx);
    if (!touched)
        return;
    touched = false;
    shown = 0;
    if (sink) {
        sink(-1);
        return;
    }
    // A value above 7 ends the ioctl mode: the LEDs follow the lock keys again, which
    // is what they showed before we took them.
    if (ledsOnConsole())
        ioctl(0, KDSETLED, 0xFF);
}

void ledsSetSink(std::function<void(int)> s) {
    std::lock_guard<std::mutex> lk(mtx);
    sink = std::move(s);
    shown = 0;
    touched = false;
}
