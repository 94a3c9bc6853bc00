#include "platform/services.h"

#include <atomic>

namespace {
// Each field on its own: they are read on any thread, without a lock.
std::atomic<void (*)()> clockChanged{nullptr};
}  // namespace

void platformServicesInstall(const PlatformServices& s) { clockChanged = s.clockChanged; }

PlatformServices platformServices() {
    PlatformServices s;
    s.clockChanged = clockChanged.load();
    return s;
}
