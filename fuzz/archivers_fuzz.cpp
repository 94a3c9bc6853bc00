// Feeds arbitrary bytes to the readers of BBBS's upload files: the archiver
// definitions against a file's first bytes, and descript.ion and file_id.diz texts.
// Every answer must come from the input and stay inside its limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bbbs/archivers.h"
#include "bbbs/descript.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

void checkArchivers(std::string_view defs, std::string_view window) {
    std::string line = unpackCommandFor(defs, window);
    check(line.size() <= defs.size());
    check(line.empty() || defs.find(line) != std::string_view::npos);
}

// Nothing of a description acts on a terminal but a whole colour sequence.
void checkOnlyColours(std::string_view d) {
    for (size_t i = 0; i < d.size(); i++) {
        const unsigned char c = static_cast<unsigned char>(d[i]);
        if (c == 27) {
            check(i + 1 < d.size() && d[i + 1] == '[');
            size_t j = i + 2;
            while (j < d.size() && ((d[j] >= '0' && d[j] <= '9') || d[j] == ';'))
                j++;
            check(j < d.size() && d[j] == 'm');
            i = j;
            continue;
        }
        check(c >= 32 && c != 127);
    }
}

void checkDescriptions(std::string_view content, std::string_view name) {
    const std::string diz = descriptionFromDiz(content);
    check(diz.size() <= maxDescription);
    checkOnlyColours(diz);
    auto span = findLastDescription(content, name);
    if (!span)
        return;
    check(span->begin < span->end && span->end <= content.size());
    check(descriptionIn(content, *span).size() <= 255);
    std::string removed = replaceDescriptionLine(content, *span, "");
    check(removed.size() == content.size() - (span->end - span->begin));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    // The first NUL splits the input into the text and the other part.
    size_t cut = all.find('\0');
    std::string_view text = all.substr(0, cut);
    std::string_view rest =
        cut == std::string_view::npos ? std::string_view() : all.substr(cut + 1);
    checkArchivers(text, rest);
    checkDescriptions(text, rest.substr(0, 12));
    return 0;
}
