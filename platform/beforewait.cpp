#include "platform/beforewait.h"

namespace {

thread_local BeforeWait heldOutput = nullptr;

}  // namespace

void setBeforeWait(BeforeWait letGo) { heldOutput = letGo; }

void beforeWait() {
    // Taken off while it runs: letting the output go may itself wait (a locked
    // file), and that wait must not start the letting go again.
    BeforeWait letGo = heldOutput;
    if (!letGo)
        return;
    heldOutput = nullptr;
    letGo();
    heldOutput = letGo;
}
