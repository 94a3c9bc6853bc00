#include "bbbs/archivers.h"

#include <cstdio>

#include "bbbs/textlines.h"

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A whole hexadecimal number; false for an empty text, a stray character or a value
// beyond any window.
bool parseHex(std::string_view s, size_t& value) {
    if (s.empty() || s.size() > 8)
        return false;
    value = 0;
    for (char c : s) {
        int d = hexDigit(c);
        if (d < 0)
            return false;
        value = value * 16 + static_cast<size_t>(d);
    }
    return true;
}

// The signature's bytes; false when it is not whole pairs of hexadecimal digits.
bool parseSignature(std::string_view s, std::string& bytes) {
    if (s.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < s.size(); i += 2) {
        int hi = hexDigit(s[i]), lo = hexDigit(s[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

}  // namespace

bool signatureMatches(std::string_view identLine, std::string_view window) {
    size_t comma = identLine.find(',');
    if (comma == std::string_view::npos)
        return false;
    size_t offset;
    std::string sig;
    if (!parseHex(identLine.substr(0, comma), offset) ||
        !parseSignature(identLine.substr(comma + 1), sig))
        return false;
    // An empty signature would call every file an archive of that type.
    if (sig.empty() || offset + sig.size() > archiveWindowSize)
        return false;
    for (size_t i = 0; i < sig.size(); i++) {
        char b = offset + i < window.size() ? window[offset + i] : '\0';
        if (b != sig[i])
            return false;
    }
    return true;
}

std::string unpackCommandFor(std::string_view externalBbb, std::string_view window) {
    // One counter serves both sections: it starts again from 0 at the match, so that
    // the unpack section's n-th line answers the n-th identification line.
    size_t k = 0, match = 0;
    bool identified = false;
    for (const TextLine& l : sectionLines(externalBbb)) {
        if (l.section == "[af_ident]" && !identified) {
            k++;
            if (signatureMatches(l.text, window)) {
                match = k;
                identified = true;
                k = 0;
            }
        } else if (l.section == "[af_unpack.os2]") {
            k++;
            if (match != 0 && k == match)
                return l.text;
        }
    }
    return std::string();
}

std::string encodeArchiverSections(const std::vector<ArchiverDef>& defs) {
    std::string out = "[af_ident]\r\n";
    for (const ArchiverDef& d : defs) {
        char off[16];
        std::snprintf(off, sizeof off, "%zX", d.offset);
        out += off;
        out += ',';
        for (unsigned char c : d.signature) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02X", c);
            out += hex;
        }
        out += "\r\n";
    }
    out += "\r\n[af_unpack.os2]\r\n";
    for (const ArchiverDef& d : defs)
        out += (d.unpack.empty() ? "-" : d.unpack) + "\r\n";
    return out;
}
