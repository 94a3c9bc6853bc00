// What the terminfo database says of a terminal, asked before ncurses takes it over,
// so that a terminal the programs cannot use gets no byte written to it (and ncurses
// keeps no memory of a failed start).
#pragma once

enum class TerminfoVerdict {
    Usable,
    Unknown,             // terminfo has no entry for the name
    NoCursorAddressing,  // full-screen drawing would come out as one line (TERM=dumb)
};

// `term` is the terminal's name; null for $TERM. `fd` is the terminal's descriptor.
TerminfoVerdict terminfoVerdict(const char* term, int fd);
