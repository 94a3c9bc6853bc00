// Feeds arbitrary nodemessage texts to the caller-command parser and the login
// notice's name parser: the command word is upper case without a blank and starts
// with no blank or control character, the arguments keep none at either end, and the
// names lie inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "bbbs/controlmsg.h"
#include "fuzz/check.h"
#include "robot/dispatcher.h"

namespace {

bool trimmed(const std::string& s) {
    return s.empty() || (static_cast<unsigned char>(s.front()) > ' ' &&
                         static_cast<unsigned char>(s.back()) > ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ParsedCommand p = parseCommand(text);
    check(p.word.find(' ') == std::string::npos);
    for (char c : p.word)
        check(c < 'a' || c > 'z');
    check(p.word.empty() || static_cast<unsigned char>(p.word.front()) > ' ');
    check(trimmed(p.args));
    check(p.word.size() + p.args.size() <= text.size());
    check(text.find(p.args) != std::string::npos);

    NoticeName n = noticeNameOf(text);
    check(n.name.size() + n.nick.size() <= text.size());
    check(text.find(n.name) != std::string::npos && text.find(n.nick) != std::string::npos);
    check(n.nick.find(')') == std::string::npos);
    return 0;
}
