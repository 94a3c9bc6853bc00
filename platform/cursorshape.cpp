/*
 * Switches the terminal's text cursor shape through terminfo and puts it back. cursorShapeWant
 * only records a wish; cursorShapeApply later compares it with the shape last set and sends bytes
 * when the two differ. cursorShapeRestore undoes a set shape, also when the wish goes back to
 * TerminalsOwn.
 */
#include "platform/cursorshape.h"

#include <atomic>

#include <curses.h>
#include <term.h>

namespace {

std::atomic<CursorShape> wanted{CursorShape::TerminalsOwn};
CursorShape applied = CursorShape::TerminalsOwn;  // terminal thread, curses lock

constexpr int blinkingUnderline = 3;  // the PC's text cursor blinks

const char* capability(const char* name) {
    // tigetstr answers null for an absent capability and (char*)-1 for a name that is no string
    // capability; callers need to test only for null.
    const char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

// Straight to the terminal's stream (putp would write to standard output), at once.
void send(std::FILE* terminal, const char* bytes) {
    if (!terminal)
        return;
    std::fputs(bytes, terminal);
    std::fflush(terminal);
}

}  // namespace

void cursorShapeWant(CursorShape shape) { wanted = shape; }
bool cursorShapeWanted() { return wanted.load() != CursorShape::TerminalsOwn; }

std::string cursorShapeSequence(const char* ss, CursorShape shape) {
    if (ss == nullptr || shape == CursorShape::TerminalsOwn)
        return std::string();
    // tiparm's result lies in storage curses reuses, so it is copied before returning.
    const char* s = tiparm(ss, blinkingUnderline);
    return s ? std::string(s) : std::string();
}

void cursorShapeApply(std::FILE* terminal) {
    const CursorShape w = wanted.load();
    if (w == applied)
        return;
    if (w == CursorShape::TerminalsOwn) {
        cursorShapeRestore(terminal);
        return;
    }
    const std::string seq = cursorShapeSequence(capability("Ss"), w);
    if (seq.empty())
        return;  // the terminal cannot: it keeps its shape
    send(terminal, seq.c_str());
    applied = w;
}

void cursorShapeRestore(std::FILE* terminal) {
    if (applied == CursorShape::TerminalsOwn)
        return;
    if (const char* se = capability("Se"))
        send(terminal, se);
    applied = CursorShape::TerminalsOwn;
}
