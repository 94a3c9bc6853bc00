// bbsim's uploads: a caller's file put into BBBS's upload directory with its
// description line and BBBS's upload notice to the robot; the archiver definitions
// and the robot's scanner set-up that a demo board needs; small archives and the
// harmless antivirus test file made at run time.
#include <cstdio>

#include "bbbs/archivers.h"
#include "bbbs/descript.h"
#include "common/config.h"
#include "common/convert.h"
#include "platform/cp437.h"
#include "platform/filecopy.h"
#include "platform/files.h"
#include "platform/littleendian.h"
#include "platform/replace.h"
#include "bbbs/controlmsg.h"
#include "tools/bbsim/bbsim.h"

namespace {

// Returns 1 whatever the text, so a command can hand the result straight back as its exit status;
// uploadFile, which returns bool, compares it with 0 to turn it into false.
int fail(const std::string& text) {
    std::fprintf(stderr, "bbsim: %s\n", text.c_str());
    return 1;
}

// The checksum zip headers carry. The register starts with all bits set and is inverted at the
// end, so empty input gives 0.
uint32_t crc32(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        // The term 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the
        // polynomial is mixed in just when a 1 is shifted out, without a branch.
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The CRC of the lha format (polynomial 0xA001, reflected, from 0).
uint16_t crc16(const std::string& bytes) {
    uint16_t crc = 0;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; k++)
            crc = static_cast<uint16_t>((crc >> 1) ^ (0xA001u & (0u - (crc & 1u))));
    }
    // Unlike crc32, there is no inversion at the end.
    return crc;
}

// A zip header's common part: version, flags, method "stored", time, date, CRC, sizes.
void zipEntryFields(std::string& out, const ZipMember& m) {
    appendLe16(out, 10);
    appendLe16(out, 0);
    appendLe16(out, 0);
    appendLe16(out, 0);
    appendLe16(out, 0x21);  // 1980-01-01
    appendLe32(out, crc32(m.bytes));
    appendLe32(out, static_cast<uint32_t>(m.bytes.size()));
    // The packed and the unpacked size are equal, since a stored member's bytes go in unchanged.
    appendLe32(out, static_cast<uint32_t>(m.bytes.size()));
    appendLe16(out, static_cast<uint32_t>(m.name.size()));
    // The extra field has length 0, so in a local header the name has to follow at once, as
    // storedZip writes it.
    appendLe16(out, 0);
}

bool appendToFile(const std::string& path, const std::string& bytes) {
    FileHandle h;
    return fileCreateKeep(path, h) == FileError::None && h.seekEnd() &&
           h.writeAll(bytes.data(), bytes.size());
}

// A path without a slash comes back whole, and one that ends in a slash gives an empty name.
std::string baseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The doubled backslash is one byte, so the parts make 28 + 40 = 68 bytes. No line end is added;
// demoSignatures turns exactly these bytes into its pattern.
std::string eicarTestText() {
    // Put together here so that no file of ours holds it whole.
    std::string head = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$";
    std::string tail = "EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
    return head + tail;
}

// Local headers and data collect in out while the directory grows in central, because the
// directory must come after all members. A member named "a" that holds "hi" takes 30 + 1 + 2 = 33
// bytes, its directory entry 46 + 1 = 47 and the end record 22, 102 in all. Sizes and offsets must
// fit 32 bits, name lengths and the member count 16.
std::string storedZip(const std::vector<ZipMember>& members) {
    std::string out, central;
    for (const ZipMember& m : members) {
        // Taken before the header is appended, so that it points at the member's signature: 0 for
        // the first member, 33 for one after the example above.
        uint32_t offset = static_cast<uint32_t>(out.size());
        // Little-endian order puts "PK", 3, 4 first in the file, the signature demoArchivers gives
        // for zip.
        appendLe32(out, 0x04034b50);
        zipEntryFields(out, m);
        out += m.name + m.bytes;
        appendLe32(central, 0x02014b50);
        appendLe16(central, 20);
        zipEntryFields(central, m);
        appendLe16(central, 0);  // comment length
        appendLe16(central, 0);  // disk
        appendLe16(central, 0);  // internal attributes
        appendLe32(central, 0);  // external attributes
        appendLe32(central, offset);
        central += m.name;
    }
    // Must be read before central is appended, since the end record needs the place where the
    // directory starts.
    uint32_t centralAt = static_cast<uint32_t>(out.size());
    out += central;
    appendLe32(out, 0x06054b50);
    appendLe16(out, 0);
    appendLe16(out, 0);
    appendLe16(out, static_cast<uint32_t>(members.size()));
    // The count appears twice, for this disk and for the whole archive; with a single disk they
    // agree.
    appendLe16(out, static_cast<uint32_t>(members.size()));
    appendLe32(out, static_cast<uint32_t>(central.size()));
    appendLe32(out, centralAt);
    appendLe16(out, 0);
    return out;
}

std::string storedLzh(const std::vector<ZipMember>& members) {
    std::string out;
    for (const ZipMember& m : members) {
        // A level-0 header of a stored ("-lh0-") member; its size byte and checksum
        // cover everything after the first two bytes.
        std::string h = "-lh0-";
        appendLe32(h, static_cast<uint32_t>(m.bytes.size()));
        appendLe32(h, static_cast<uint32_t>(m.bytes.size()));
        // The low word is the time, 0; the high word is the date 0x21, with day 1 in bits 0-4,
        // month 1 in bits 5-8 and years counted from 1980.
        appendLe32(h, 0x00210000);  // 1980-01-01 00:00 as a DOS time and date
        h += '\x20';                // archive attribute
        h += '\0';                  // header level 0
        h += static_cast<char>(m.name.size());
        h += m.name;
        // The CRC is of the member's data, not of the header, and has to be in h before the
        // checksum below is summed.
        appendLe16(h, crc16(m.bytes));
        uint8_t sum = 0;
        for (unsigned char c : h)
            sum = static_cast<uint8_t>(sum + c);
        // The size is one byte: 22 fixed bytes plus the name, so "notes.txt" gives 31, and a name
        // may have at most 233 characters.
        out += static_cast<char>(h.size());
        out += static_cast<char>(sum);
        out += h + m.bytes;
    }
    // A header size of 0 marks the end of the archive. The string is built with a count because a
    // "\0" literal would append nothing.
    return out + std::string(1, '\0');
}

// The number before each signature is its offset in the file: "-lh" is sought at 2, since
// storedLzh puts the size byte and the checksum ahead of it.
std::string demoArchivers() {
    // The archivers Debian ships; RAR has no free unpacker there, so it is scanned
    // as it is, as BBBS's "-" lines say.
    return "; BBBS archiver definitions of the demo board\r\n\r\n" +
           encodeArchiverSections({{0, "PK\x03\x04", "unzip -o -qq %p"},
                                   {0, std::string("7z\xBC\xAF\x27\x1C", 6), "7z x -y -bd %p"},
                                   {2, "-lh", "lha xf %p"},
                                   {0, "\x60\xEA", "arj x -y %p"},
                                   {0, "Rar!", "-"}});
}

// With -d, clamscan loads signatureDb instead of its installed database, so the demo scan knows
// just the test signature. In [upscan.err] the scanner's exit code and the action are different
// numbers: code 1 maps to action 2, and code 2 to action 1.
std::string demoExternalConfig(const std::string& signatureDb) {
    return "; Kestrix/2 external program/file configuration file of the demo board\r\n"
           "\r\n[events]\r\n"
           "0000 >0 It's midnight!\r\n"
           "1700 >0 -Zumbo This is from Zumbo\r\n"
           "\r\n; clamscan: 0 clean, 1 virus found, 2 error\r\n"
           "[upscan.cmd]\r\n"
           "clamscan --no-summary --alert-encrypted=yes -r -d " +
           signatureDb +
           " .\r\n"
           "\r\n[upscan.err]\r\n"
           ";err     action     description\r\n"
           "0       0          No viruses were found.\r\n"
           "1       2          Virus found.\r\n"
           "2       1          The virus scanner failed; the file is kept for the SysOp.\r\n"
           "\r\n; Seconds an unpacker, the virus scanner and an event's program may run;\r\n"
           "; megabytes an unpacker may put into the work directory\r\n"
           "[limits]\r\n"
           "unpack 300\r\n"
           "scan 900\r\n"
           "event 300\r\n"
           "workdir 4096\r\n"
           "\r\n; A caller may yell once in two minutes; a notify program could tell the SysOp\r\n"
           "[yell]\r\n"
           "cooldown 120\r\n";
}

std::string demoSignatures() {
    std::string hex;
    // The unsigned type keeps a byte from being sign-extended, so each gives two digits that fit h
    // with its terminator; 'X' becomes "58".
    for (unsigned char c : eicarTestText()) {
        char h[3];
        std::snprintf(h, sizeof h, "%02x", c);
        hex += h;
    }
    // The fields are name, target type 0 for any file, offset * for anywhere, and the pattern.
    return "Kestrix.Test.EICAR:0:*:" + hex + "\n";
}

// The directory comes first because the signature file goes into it. The chain stops at the first
// failure and leaves what was written before. board must end in a slash. cmdPlay lets its callers
// upload only when the archivers file exists.
bool writeScanSetup(const std::string& board, const BbbsPaths& paths) {
    std::string db = board + "clamav/kestrix.ndb";
    return makeDirectories(board + "clamav") && writeFileAtomic(db, demoSignatures()) &&
           writeFileAtomic(paths.archivers(), demoArchivers()) &&
           writeFileAtomic(board + "external.kx", demoExternalConfig(db));
}

// The order matters: file and description line are in place before the robot hears of the upload.
// If the description fails, the file stays but no notice is sent.
bool uploadFile(int node, const std::string& nick, const std::string& name,
                const std::string& bytes, const std::string& description) {
    const std::string dir = bbbs.bbbsUploadTmpDir;
    if (!writeFileAtomic(dir + name, bytes))
        return fail("can't write \"" + dir + name + "\"") == 0;
    if (!appendToFile(dir + "descript.ion", descriptLine(name, description)))
        return fail("can't write \"" + dir + "descript.ion\"") == 0;
    return sendToRobot(node, nick, uploadRequest + name);
}

int cmdSamples(const Args& args) {
    Args pos = positional(args);
    if (pos.size() != 1) {
        std::fputs("usage: bbsim samples DIR\n", stderr);
        return 2;
    }
    std::string dir = pos[0];
    // The names below are appended directly, so dir needs its slash.
    if (dir.back() != '/')
        dir += '/';
    const std::string diz = "Cool demo game\r\n version two\r\n", text = "Some notes.\r\n";
    const std::pair<const char*, std::string> files[] = {
        {"notes.txt", text},
        {"FILE_ID.DIZ", diz},
        {"game.zip", storedZip({{"FILE_ID.DIZ", diz}, {"notes.txt", text}})},
        {"game.lzh", storedLzh({{"FILE_ID.DIZ", diz}, {"notes.txt", text}})},
        {"eicar.com", eicarTestText()},
        {"virus.zip", storedZip({{"EICAR.COM", eicarTestText()}, {"notes.txt", text}})},
        {"virus.lzh", storedLzh({{"EICAR.COM", eicarTestText()}})},
    };
    if (!makeDirectories(dir))
        return fail("can't create \"" + dir + "\"");
    for (const auto& [name, bytes] : files)
        if (!writeFileAtomic(dir + name, bytes))
            return fail("can't write \"" + dir + name + "\"");
    std::printf(
        "Sample uploads written to %s (virus.* and eicar.com hold the harmless antivirus test file).\n",
        dir.c_str());
    return 0;
}

int cmdUpload(const Args& args) {
    Args pos = positional(args);
    if (pos.size() != 2) {
        std::fputs("usage: bbsim upload NODE FILE [--desc TEXT]\n", stderr);
        return 2;
    }
    int node = 0;
    std::string nick;
    // The node is checked before the file is read, so nothing is written when no caller can be
    // used.
    if (!openCallerNode(args, pos[0], node, nick))
        return 1;
    std::string bytes;
    if (!readWholeFile(pos[1], bytes))
        return fail("can't read \"" + pos[1] + "\"");
    std::string desc = optionValue(args, "--desc");
    if (desc.empty())
        desc = "No description.";
    // BBBS texts are in code page 437, hence the conversion; the directory part of FILE is
    // dropped, so the upload lands directly in the upload directory.
    return uploadFile(node, nick, baseName(pos[1]), bytes, utf8ToCp437(desc)) ? 0 : 1;
}
