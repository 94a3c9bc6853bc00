/*
 * Splits the installed struct into one atomic per service and puts it together again on request.
 * Fields are stored and loaded one at a time, so a copy taken while an install runs can mix old
 * and new services. The platform's part is handed on to the platform layer and fetched back from
 * there.
 */
#include "common/services.h"

#include <atomic>

namespace {
// Each field on its own: they are read on any thread, without a lock.
std::atomic<FatalStop> fatalStop{nullptr};
std::atomic<StopCheck> stopping{nullptr};
std::atomic<int> stopGraceMs{3000};
std::atomic<bool (*)()> giveTerminalBack{nullptr};
std::atomic<bool (*)()> pagerStop{nullptr};
std::atomic<void (*)()> inputErase{nullptr};
std::atomic<void (*)()> inputRedraw{nullptr};
std::atomic<void (*)(std::string_view)> logCopy{nullptr};
std::atomic<unsigned> installs{0};
}  // namespace

void programServicesInstall(const ProgramServices& s) {
    platformServicesInstall(s.platform);
    fatalStop = s.fatalStop;
    stopping = s.stopping;
    stopGraceMs = s.stopGraceMs;
    giveTerminalBack = s.giveTerminalBack;
    pagerStop = s.pagerStop;
    inputErase = s.inputErase;
    inputRedraw = s.inputRedraw;
    logCopy = s.logCopy;
    // Counted last, so that a thread which sees the new number finds the fields above already
    // stored.
    installs.fetch_add(1);
}

ProgramServices programServices() {
    ProgramServices s;
    s.platform = platformServices();
    s.fatalStop = fatalStop.load();
    s.stopping = stopping.load();
    s.stopGraceMs = stopGraceMs.load();
    s.giveTerminalBack = giveTerminalBack.load();
    s.pagerStop = pagerStop.load();
    s.inputErase = inputErase.load();
    s.inputRedraw = inputRedraw.load();
    s.logCopy = logCopy.load();
    return s;
}

unsigned programServicesInstalls() { return installs.load(); }
