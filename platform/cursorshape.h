// The text cursor's shape, where the terminal can set one (terminfo's Ss and Se):
// the editor's fields want the underline a PC's text screen gave them. The
// terminal thread applies the wish as it draws and gives the terminal its own
// shape back when it stops.
#pragma once

#include <cstdio>
#include <string>

enum class CursorShape { TerminalsOwn, Underline };

// Any thread; before terminalStart, so that a fatal signal's reset has Se too.
void cursorShapeWant(CursorShape shape);
bool cursorShapeWanted();  // a shape other than the terminal's own was asked for

// Terminal thread, curses lock held: sends Ss to the terminal when the wish changed.
void cursorShapeApply(std::FILE* terminal);
// Curses lock held, at the stop: sends Se when a shape was set.
void cursorShapeRestore(std::FILE* terminal);

// The bytes that set the shape (DECSCUSR's number: 3 a blinking underline), from
// the terminal's Ss string; empty when it has none.
std::string cursorShapeSequence(const char* ss, CursorShape shape);
