// Tests change one of the services a program's assembly installs (common/services.h)
// and keep the rest as they are.
#pragma once

#include <functional>

#include "common/services.h"

inline void changeProgramServices(const std::function<void(ProgramServices&)>& change) {
    ProgramServices s = programServices();
    change(s);
    programServicesInstall(s);
}

// What a test runs on the way out of the process (ExitProgram), as a program that
// gives its terminal back would; nullptr: the screen's rows are printed.
inline void (*testExitStep)() = nullptr;
inline void setTestExitStep(void (*step)()) {
    testExitStep = step;
    changeProgramServices([](ProgramServices& s) {
        s.giveTerminalBack = testExitStep ? +[] {
            testExitStep();
            return true;
        } : nullptr;
    });
}
