// BBBS's file descriptions (descript.ion): one CR LF line per file, its name, a
// blank and the description, in which "@n" is a line break and "@@" an "@". Names
// are compared with the letters A-Z folded.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr size_t maxDescription = 4095;
inline constexpr size_t dizReadLimit = 4096;  // the bytes of a file_id.diz that count

// A file_id.diz as one description: every LF-ended line cleaned by
// descriptionLineBytes, "@" doubled, a leading blank made 255 (so that it survives
// BBBS's trimming), lines joined by "@n". A NUL ends the data; bytes after the last
// LF are not taken; cut to maxDescription.
std::string descriptionFromDiz(std::string_view bytes);

// What of a line from outside may stand in a description that every caller's
// terminal shows: the colour sequences of diz art (ESC "[", digits and ";", "m")
// and every byte from 32 up except DEL (code page 437 characters). A TAB becomes a
// blank; every other escape sequence is dropped whole, every other control byte
// and DEL alone.
std::string descriptionLineBytes(std::string_view line);

// Cuts a description to limit bytes without leaving half a colour sequence at its
// end (the text after it would be read as the sequence's end).
void cutDescription(std::string& text, size_t limit);

// Where a file's line lies in the content: from its first byte to past its LF.
struct DescriptSpan {
    size_t begin = 0, end = 0;
};
[[nodiscard]] std::optional<DescriptSpan> findLastDescription(std::string_view content,
                                                              std::string_view name);
[[nodiscard]] std::optional<DescriptSpan> findFirstDescription(std::string_view content,
                                                               std::string_view name);
// The content with the span replaced by line + CR LF, or removed when line is empty.
std::string replaceDescriptionLine(std::string_view content, DescriptSpan span,
                                   std::string_view line);
// The line's description (after the name's blank), at most 255 characters.
std::string descriptionIn(std::string_view content, DescriptSpan span);

// Names of the file system are written in descript.ion in their code page 437 form
// (fileNameToCp437), like every other text of the file; a line is found by that form
// or by the name's own bytes.

// "name description" with its CR LF.
std::string descriptLine(std::string_view name, std::string_view description);

// The uploader tag " @w:first.rest", both parts with A-Z lowered.
std::string uploaderTag(std::string_view callerName);

// The line of a file moved into quarantine, cut to 255 characters; the original name
// is named when the file had to be stored under another one.
std::string quarantineLine(std::string_view storedName, std::string_view reason,
                           std::string_view uploadName, std::string_view previous);

// The attempt-th name to try for a quarantined file: the name itself, then its last
// character (a whole UTF-8 character in a UTF-8 name) made "0", "1" ... "9", then the
// whole name with ".10", ".11" ... added.
std::string quarantineCandidate(std::string_view name, int attempt);

// What a quarantine line tells of its file: the name it was uploaded under (the
// stored name when the line names no other) and the description it had there,
// which a line cut short may have lost in part or whole.
struct QuarantineStory {
    std::string uploadName;
    std::string previous;
};
QuarantineStory quarantineStoryOf(std::string_view line);

// A description's shown lines: "@n" breaks a line, "@@" is an "@".
std::vector<std::string> descriptionShownLines(std::string_view description);
