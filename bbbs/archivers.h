// BBBS's archiver definitions (external.bbb): the archive type of a file, told by
// the bytes at a fixed offset, and the command line that unpacks that type.
//
// Section [af_ident] holds one "offset,signature" line per type (offset and signature
// in hexadecimal), [af_unpack.os2] one command line per type in the same order; "-"
// there means the type is not unpacked. The n-th lines of the two sections belong
// together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The first bytes of a file that the signatures are compared with.
inline constexpr size_t archiveWindowSize = 4097;

// True when the identification line's signature stands at its offset in the window
// (a window shorter than archiveWindowSize counts as zero-filled to that size).
bool signatureMatches(std::string_view identLine, std::string_view window);

// The unpack line paired with the first identification line that matches the
// window; empty when none matches or the type has no unpack line.
std::string unpackCommandFor(std::string_view externalBbb, std::string_view window);

struct ArchiverDef {
    size_t offset = 0;
    std::string signature;  // the bytes themselves
    std::string unpack;     // "-": not unpacked
};

// The two sections, written as BBBS writes them (CR LF line ends).
std::string encodeArchiverSections(const std::vector<ArchiverDef>& defs);
