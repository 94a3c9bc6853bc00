// The robot's external file external.kx: the timed events, the virus scanner's
// command line and the table of the scanner's exit codes.
#pragma once

#include <string>
#include <string_view>

inline constexpr int externalFirstText = 50000;  // the default file's lines, one text each
inline constexpr int externalTextCount = 53;
inline constexpr size_t externalLineMax = 255;  // the rest of a longer line is ignored

// external.kx in the start directory.
std::string externalConfigPath();

// The default file as it is written: every text line with CR LF.
std::string defaultExternalConfig();

enum class ExternalWrite { Written, Exists, Failed };
// Writes the default file, only when no file of that name exists: a file that is
// there but cannot be read is the SysOp's to mend, never ours to overwrite.
[[nodiscard]] ExternalWrite WriteDefaultExternalConfig();

// The text with every tab made a blank, as the file's readers take it.
std::string blanksForTabs(std::string text);

// Reads the file under the data-file rule (a locked file is waited for). A missing or
// unreadable file is reported in the log and gives false. Tabs come back as blanks,
// and each line skipped as invalid is logged with its number, once for each
// version of the file.
[[nodiscard]] bool readExternalConfig(std::string& content);

// The lookups over a file's content.
std::string scannerCommandIn(std::string_view content);
std::string scanResultEntryIn(std::string_view content, int level);

// The same over the file itself; empty when the file cannot be read. The entry is
// in CP437 (its text goes to the uploader); the command line is the file's bytes.
std::string ScannerCommand();
std::string ScanResultEntry(int level);

// A text of the file that goes to callers, in CP437: converted from UTF-8 when the
// whole content is UTF-8, as it stands otherwise. Never for program paths and
// arguments, which must reach the system as the SysOp wrote them.
std::string externalTextToCp437(std::string_view content, std::string text);

// An error-level entry's fields. An action that is not a number is 255.
struct ScanAction {
    int action = 255;
    std::string description;
};
ScanAction scanEntryFields(std::string_view entry);
