#include "bbbs/descript.h"

#include <vector>

#include "platform/asciitext.h"

namespace {

// The first word of a line: up to its first blank, without the line end.
std::string_view firstWord(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line.substr(0, line.find(' '));
}

std::vector<DescriptSpan> linesNamed(std::string_view content, std::string_view name) {
    std::vector<DescriptSpan> out;
    size_t pos = 0;
    while (pos < content.size()) {
        size_t lf = content.find('\n', pos);
        size_t end = lf == std::string_view::npos ? content.size() : lf + 1;
        if (equalsIgnoringCase(firstWord(content.substr(pos, end - pos)), name))
            out.push_back({pos, end});
        pos = end;
    }
    return out;
}

} // namespace

std::string descriptionFromDiz(std::string_view bytes) {
    bytes = bytes.substr(0, dizReadLimit);
    bytes = bytes.substr(0, bytes.find('\0'));
    std::string out, line;
    for (char c : bytes) {
        if (c == '\r') continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty() && line[0] == ' ') line[0] = '\xFF';
        for (char d : line) out += d == '@' ? std::string("@@") : std::string(1, d);
        out += "@n";
        line.clear();
    }
    if (out.size() >= 2) out.resize(out.size() - 2);
    if (out.size() > maxDescription) out.resize(maxDescription);
    return out;
}

std::optional<DescriptSpan> findLastDescription(std::string_view content, std::string_view name) {
    auto all = linesNamed(content, name);
    if (all.empty()) return std::nullopt;
    return all.back();
}

std::optional<DescriptSpan> findFirstDescription(std::string_view content, std::string_view name) {
    auto all = linesNamed(content, name);
    if (all.empty()) return std::nullopt;
    return all.front();
}

std::string replaceDescriptionLine(std::string_view content, DescriptSpan span,
                                   std::string_view line) {
    std::string out(content.substr(0, span.begin));
    if (!line.empty()) {
        out += line;
        out += "\r\n";
    }
    out += content.substr(span.end);
    return out;
}

std::string descriptionIn(std::string_view content, DescriptSpan span) {
    std::string_view line = content.substr(span.begin, span.end - span.begin);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return std::string();
    return std::string(line.substr(blank + 1, 255));
}

std::string descriptLine(std::string_view name, std::string_view description) {
    return std::string(name) + " " + std::string(description) + "\r\n";
}

std::string uploaderTag(std::string_view callerName) {
    size_t blank = callerName.find(' ');
    std::string_view first = blank == std::string_view::npos ? "" : callerName.substr(0, blank);
    std::string_view rest = blank == std::string_view::npos ? callerName : callerName.substr(blank + 1);
    return " @w:" + lowerAscii(first) + "." + lowerAscii(rest);
}

std::string quarantineLine(std::string_view storedName, std::string_view reason,
                           std::string_view uploadName, std::string_view previous) {
    const std::string dashes(42, '-');
    std::string out = std::string(storedName) + " ZORozUrar: " + std::string(reason) + "@n";
    if (storedName != uploadName) out += "Original filename: " + std::string(uploadName) + "@n";
    out += dashes + "@n" + std::string(previous);
    if (out.size() > 255) out.resize(255);
    return out;
}

std::string quarantineCandidate(std::string_view name, int attempt) {
    std::string s(name);
    if (attempt <= 0 || s.empty()) return s;
    // Past "9" the next codes would be ":" and the letters, then control characters
    // and "/" further on; a number added to the whole name never runs out.
    if (attempt > 10) return s + "." + std::to_string(attempt);
    s.back() = static_cast<char>('0' + attempt - 1);
    return s;
}

QuarantineStory quarantineStoryOf(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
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
        if (!name.empty() && name.find(' ') == std::string_view::npos) story.uploadName = std::string(name);
    }
    if (sep != std::string_view::npos) story.previous = std::string(line.substr(sep + separator.size()));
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
            if (description[i + 1] == '@') i++;
        }
        lines.back() += description[i];
    }
    return lines;
}
