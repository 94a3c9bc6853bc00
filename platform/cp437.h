// Code page 437, the byte form of every text inside the programs, and UTF-8, the
// form of the terminal and of bbsim's printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

char32_t cp437ToUnicode(uint8_t b);
int unicodeToCp437(char32_t c);  // -1 when the character has no CP437 form

// Every byte as the glyph a PC screen shows; with keepControls, CR, LF, TAB and ESC
// stay control characters (for printing a text with its line breaks and colours).
std::string cp437ToUtf8(std::string_view bytes, bool keepControls = false);
// ASCII and characters with a CP437 form become bytes; anything else becomes "?".
std::string utf8ToCp437(std::string_view text);
// Whether the bytes are UTF-8 throughout (no broken, overlong or surrogate form).
bool validUtf8(std::string_view text);
// A name from the file system as the board shows it: a UTF-8 name in code page
// 437, "?" for a character without a printable form there; a name that is not
// UTF-8 is taken to be code page 437 already and stays as its bytes.
std::string fileNameToCp437(std::string_view name);
// Where the last character begins: its first byte in UTF-8, the last byte of
// anything else.
size_t lastCharacterStart(std::string_view text);
// Appends one code point as UTF-8.
void appendUtf8(std::string& out, char32_t c);
// Decodes one UTF-8 sequence at pos; returns its length (1 for a bad byte, cp U+FFFD).
size_t utf8Decode(std::string_view s, size_t pos, char32_t& cp);

// The SysOp's own text files are CP437 as on the board, but an editor on Linux
// writes UTF-8. A text that is valid UTF-8 throughout and holds at least one byte
// from 0x80 on is taken for UTF-8; anything else (ASCII, CP437, a mixture that is
// UTF-8 only in part) is CP437 as it stands.
bool sysopTextIsUtf8(std::string_view bytes);
// UTF-8 to CP437 for texts that go to callers: ASCII stays as it is, a character with
// a CP437 form from 0x80 on becomes that byte, and any other character becomes "?"
// (also the smileys and arrows that CP437 shows for control codes: a caller's
// terminal would take those bytes for controls).
std::string sysopUtf8ToCp437(std::string_view text);
// The text of a SysOp file as CP437: converted when it is UTF-8, else unchanged.
std::string sysopTextToCp437(std::string_view bytes);

// For a file read a block at a time (with validUtf8 for each block): how many bytes
// at the end begin a sequence that the next block completes.
size_t utf8OpenTail(std::string_view bytes);
