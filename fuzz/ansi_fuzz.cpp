// Feeds arbitrary bytes to the ANSI renderer on screens and windows of several shapes:
// the cursor must stay on the grid and inside the current window, the escape buffer
// within its bound, and the sanitizers must see no bad access or overflow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/ansi.h"
#include "fuzz/check.h"
#include "platform/screen.h"
#include "platform/tone.h"

namespace {

struct Shape {
    int cols, rows, winTop;
};

// The robot's console window, a whole screen, screens smaller and larger than the
// renderer's 80 x 25, and a window of one row.
constexpr Shape shapes[] = {{80, 25, 7}, {80, 25, 1}, {132, 50, 7}, {40, 12, 3}, {80, 25, 25}};


void checkInvariants(const AnsiState& st) {
    int col, row, l, t, r, b;
    screenCursorAbs(col, row);
    screenGetWindow(l, t, r, b);
    check(col >= l && col <= r && row >= t && row <= b);
    check(r <= screenCols() && b <= screenRows());
    check(st.escLen >= 0 && st.escLen <= ansiEscapeMax);
    check(st.foreground >= 0 && st.foreground < 32 && st.background >= 0 && st.background < 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        toneUseRecorder("", false);  // no waiting for a tone, should anything sound
        return true;
    }();
    (void)ready;
    if (size == 0)
        return 0;
    const Shape& s = shapes[data[0] % (sizeof shapes / sizeof shapes[0])];
    screenInit(s.cols, s.rows);
    screenWindow(1, s.winTop, s.cols, s.rows);
    AnsiState st;
    for (size_t i = 1; i < size; i++) {
        renderAnsiChar(st, data[i]);
        checkInvariants(st);
    }
    toneClearRecorded();
    return 0;
}
