#include "kxcfg3/charsets.h"

namespace {

void allowRange(CharRule& r, int first, int last) {
    for (int c = first; c <= last; c++)
        r.allowed.set(static_cast<size_t>(c));
}

void allowEach(CharRule& r, std::string_view chars) {
    for (char c : chars)
        r.allowed.set(static_cast<unsigned char>(c));
}

// Directory and file names. The backslash of a DOS-trained hand becomes the
// slash; capitals stay, since Linux names that differ in case are other files.
CharRule pathRule() {
    CharRule r;
    allowEach(r, "&");
    allowRange(r, '-', ':');
    allowRange(r, '@', '_');
    allowRange(r, 'a', 'z');
    r.from = "\\";
    r.to = "/";
    return r;
}

// The SMS origin travels to a phone: no apostrophe, brackets, braces or other
// characters the SMS program cannot send, but the national letters it can.
CharRule originRule() {
    CharRule r;
    allowRange(r, 32, 38);
    allowRange(r, 40, 90);
    allowRange(r, 97, 122);
    for (int c : {128, 129, 130, 132, 133, 134, 138, 141, 142, 143, 144, 145, 146, 148, 149, 151,
                  153, 154, 156, 157, 164, 165, 168, 207, 225, 226, 228, 232, 233, 234, 245})
        r.allowed.set(static_cast<size_t>(c));
    return r;
}

// A tune: "!" starts a melody number, which then takes digits only; otherwise the
// notation's prefixes, notes and the pause, with a capital P taken as the pause.
CharRule melodyRule(std::string_view text) {
    CharRule r;
    if (!text.empty() && text[0] == '!') {
        allowRange(r, '0', '9');
        return r;
    }
    if (text.empty())
        allowEach(r, "!");
    allowEach(r, "#+p");
    allowRange(r, '@', 'G');
    allowRange(r, 'a', 'g');
    r.from = "P";
    r.to = "p";
    return r;
}

}  // namespace

CharRule charRule(CharSet set, std::string_view currentText) {
    CharRule r;
    switch (set) {
    case CharSet::Path: return pathRule();
    case CharSet::Digits: allowRange(r, '0', '9'); break;
    case CharSet::Text: allowRange(r, 32, 254); break;
    case CharSet::Origin: return originRule();
    case CharSet::Melody: return melodyRule(currentText);
    case CharSet::Toggle: allowEach(r, " "); break;
    }
    return r;
}

int translateKey(const CharRule& rule, int key) {
    if (key < 0 || key > 255)
        return -1;
    size_t at = rule.from.find(static_cast<char>(key));
    if (at != std::string::npos)
        return static_cast<unsigned char>(rule.to[at]);
    return rule.allowed.test(static_cast<size_t>(key)) ? key : -1;
}

const char* charSetDescription(CharSet set) {
    switch (set) {
    case CharSet::Path: return "letters, digits and & - . / : @ [ ] ^ _";
    case CharSet::Digits: return "digits only";
    case CharSet::Text: return "printable characters";
    case CharSet::Origin: return "letters, digits and some punctuation; no apostrophe or brackets";
    case CharSet::Melody: return "a tune of notes, prefixes and pauses, or ! and a melody number";
    case CharSet::Toggle: return "on or off";
    }
    return "";
}
