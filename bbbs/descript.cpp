#include "bbbs/descript.h"

#include <vector>

#include "platform/asciitext.h"
#include "platform/cp437.h"

namespace {

// The first word of a line: up to its first blank, without the line end.
std::string_view firstWord(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line.substr(0, line.find(' '));
}

// A line names the file by its code page 437 form, as this board writes it, or
// by the bytes of the file system, as a board may have written it before.
std::vector<DescriptSpan> linesNamed(std::string_view content, std::string_view name) {
    std::vector<DescriptSpan> out;
    const std::string shown = fileNameToCp437(name);
    size_t pos = 0;
    while (pos < content.size()) {
        size_t lf = content.find('\n', pos);
        size_t end = lf == std::string_view::npos ? content.size() : lf + 1;
        std::string_view word = firstWord(content.substr(pos, end - pos));
        if (equalsIgnoringCase(word, shown) || equalsIgnoringCase(word, name))
            out.push_back({pos, end});
        pos = end;
    }
    return out;
}

bool isColourParameter(char c) { return (c >= '0' && c <= '9') || c == ';'; }

// The escape sequence at line[i] (an ESC): a colour sequence is appended to out,
// any other sequence is dropped whole. Returns where the text goes on.
size_t takeEscape(std::string_view line, size_t i, std::string& out) {
    const size_t n = line.size();
    if (i + 1 >= n)
        return n;
    const char kind = line[i + 1];
    if (kind == '[') {
        size_t j = i + 2;
        bool colour = true;
        for (; j < n && line[j] >= 0x30 && line[j] <= 0x3F; j++)
            if (!isColourParameter(line[j]))
                colour = false;
        for (; j < n && line[j] >= 0x20 && line[j] <= 0x2F; j++)
            colour = false;
        if (j >= n)
            return n;  // cut short: nothing of it is kept
        if (line[j] < 0x40 || line[j] > 0x7E)
            return j;  // broken: the rest is text again
        if (colour && line[j] == 'm')
            out.append(line.substr(i, j + 1 - i));
        return j + 1;
    }
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
        // A string (a window title, a device control) runs to BEL or ESC "\".
        for (size_t j = i + 2; j < n; j++) {
            if (line[j] == '\a')
                return j + 1;
            if (line[j] == '\x1b' && j + 1 < n && line[j + 1] == '\\')
                return j + 2;
        }
        return n;
    }
    size_t j = i + 1;
    while (j < n && line[j] >= 0x20 && line[j] <= 0x2F)
        j++;
    if (j < n && line[j] >= 0x30 && line[j] <= 0x7E)
        return j + 1;
    return j;
}

}  // namespace

std::string descriptionLineBytes(std::string_view line) {
    std::string out;
    out.reserve(line.size());
    for (size_t i = 0; i < line.size();) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == 27) {
            i = takeEscape(line, i, out);
            continue;
        }
        i++;
        if (c == '\t')
            out += ' ';
        else if (c >= 32 && c != 127)
            out += static_cast<char>(c);
    }
    return out;
}

void cutDescription(std::string& text, size_t limit) {
    if (text.size() <= limit)
        return;
    text.resize(limit);
    // A colour sequence cut in two would read the text after it as its end.
    size_t esc = text.rfind('\x1b');
    if (esc != std::string::npos && text.find('m', esc) == std::string::npos)
        text.resize(esc);
}

std::string descriptionFromDiz(std::string_view bytes) {
    bytes = bytes.substr(0, dizReadLimit);
    bytes = bytes.substr(0, bytes.find('\0'));
    std::string out, line;
    for (char c : bytes) {
        if (c == '\r')
            continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        line = descriptionLineBytes(line);
        if (!line.empty() && line[0] == ' ')
            line[0] = '\xFF';
        for (char d : line)
            out += d == '@' ? std::string("@@") : std::string(1, d);
        out += "@n";
        line.clear();
    }
    if (out.size() >= 2)
        out.resize(out.size() - 2);
    cutDescription(out, maxDescription);
    return out;
}

std::optional<DescriptSpan> findLastDescription(std::string_view content, std::string_view name) {
    auto all = linesNamed(content, name);
    if (all.empty())
        return std::nullopt;
    return all.back();
}

std::optional<DescriptSpan> findFirstDescription(std::string_view content, std::string_view name) {
    auto all = linesNamed(content, name);
    if (all.empty())
        return std::nullopt;
    return all.front();
}

std::string replaceDescriptionLine(std::string_view content, DescriptSpan span,
                                   std::string_view line) {
    std::string out(content.substr(0, span.begin));
    // The line end is added here, so the line must come without one: quarantineLine's result fits,
    // descriptLine's already has its CR LF.
    if (!line.empty()) {
        out += line;
        out += "\r\n";
    }
    out += content.substr(span.end);
    return out;
}

std::string descriptionIn(std::string_view content, DescriptSpan span) {
    std::string_view line = content.substr(span.begin, span.end - span.begin);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return std::string();
    return std::string(line.substr(blank + 1, 255));
}

std::string descriptLine(std::string_view name, std::string_view description) {
    return fileNameToCp437(name) + " " + std::string(description) + "\r\n";
}

std::string uploaderTag(std::string_view callerName) {
    size_t blank = callerName.find(' ');
    std::string_view first = blank == std::string_view::npos ? "" : callerName.substr(0, blank);
    std::string_view rest =
        blank == std::string_view::npos ? callerName : callerName.substr(blank + 1);
    return " @w:" + lowerAscii(first) + "." + lowerAscii(rest);
}

std::string quarantineLine(std::string_view storedName, std::string_view reason,
                           std::string_view uploadName, std::string_view previous) {
    const std::string dashes(42, '-');
    std::string out = fileNameToCp437(storedName) + " ZORozUrar: " + std::string(reason) + "@n";
    if (storedName != uploadName)
        out += "Original filename: " + fileNameToCp437(uploadName) + "@n";
    out += dashes + "@n" + std::string(previous);
    cutDescription(out, 255);
    return out;
}

std::string quarantineCandidate(std::string_view name, int attempt) {
    std::string s(name);
    if (attempt <= 0 || s.empty())
        return s;
    // Past "9" the next codes would be ":" and the letters, then control characters
    // and "/" further on; a number added to the whole name never runs out.
    if (attempt > 10)
        return s + "." + std::to_string(attempt);
    // The whole last character: a UTF-8 name with only its last byte changed
    // would be no UTF-8 any more.
    s.resize(lastCharacterStart(s));
    s += static_cast<char>('0' + attempt - 1);
    return s;
}

QuarantineStory quarantineStoryOf(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    QuarantineStory story;
    std::string_view stored = line.substr(0, line.find(' '));
    story.uploadName = std::string(stored);
    // The separator is the first of its kind: a reason of the scanner's table never
    // holds 42 dashes between line breaks, a previous description may.
    const std::string separator = "@n" + std::string(42, '-') + "@n";
    const size_t sep = line.find(separator);
    // The original name counts only whole: a line cut inside it names no file.
    const std::string_view original = "@nOriginal filename: ";
    if (size_t at = line.substr(0, sep).find(original); at != std::string_view::npos) {
        const size_t from = at + original.size();
        const size_t end = line.find("@n", from);
        std::string_view name = line.substr(from, end == std::string_view::npos ? 0 : end - from);
        if (!name.empty() && name.find(' ') == std::string_view::npos)
            story.uploadName = std::string(name);
    }
    if (sep != std::string_view::npos)
        story.previous = std::string(line.substr(sep + separator.size()));
    return story;
}

std::vector<std::string> descriptionShownLines(std::string_view description) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < description.size(); i++) {
        if (description[i] == '@' && i + 1 < description.size()) {
            if (description[i + 1] == 'n') {
                lines.emplace_back();
                i++;
                continue;
            }
            if (description[i + 1] == '@')
                i++;
        }
        lines.back() += description[i];
    }
    return lines;
}
