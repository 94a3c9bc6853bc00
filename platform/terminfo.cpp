#include "platform/terminfo.h"

// term.h defines a macro for every capability (bell, lines, columns...): it stays
// in this file.
#include <curses.h>
#include <term.h>

TerminfoVerdict terminfoVerdict(const char* term, int fd) {
    int err = 0;
    if (setupterm(term, fd, &err) != OK)
        return TerminfoVerdict::Unknown;
    const char* cup = tigetstr("cup");
    const bool addresses =
        cup != nullptr && cup != reinterpret_cast<const char*>(-1) && *cup != '\0';
    del_curterm(cur_term);
    return addresses ? TerminfoVerdict::Usable : TerminfoVerdict::NoCursorAddressing;
}
