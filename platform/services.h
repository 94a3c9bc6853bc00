// What the platform layer calls back into the program for. The terminal's and the
// screen's own callbacks are handed in where they start (terminalStart,
// screenSetCallbacks); what is left here is for leaves that run on every thread
// and that no caller could hand a callback to.
//
// Each program fills this in once, in its assembly function, as part of its
// ProgramServices (common/services.h), before its first thread starts.
#pragma once

struct PlatformServices {
    // The program clock was set or reset (clock.h), on the thread that set it.
    void (*clockChanged)() = nullptr;
};

// Called by programServicesInstall; tests that need nothing above the platform
// call it themselves.
void platformServicesInstall(const PlatformServices& services);
PlatformServices platformServices();
