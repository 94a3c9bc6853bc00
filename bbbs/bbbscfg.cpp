/*
 * Reads BBBS's tagged configuration files and turns the outcome into values, a numeric code or a
 * reported message. The main configuration comes first, since the node directory found there goes
 * through bbbsPathsOf into the paths that the node readers need. The two startup readers share
 * readStartupFile and stay silent, while the log path reader reports its failures through the
 * opener.
 */
#include "bbbs/bbbscfg.h"

namespace {

constexpr int tagNodeLogPath = 8;

bool inRange(int tag, int lo, int hi) { return tag >= lo && tag <= hi; }

// Ratio items fill their table in file order, whatever their tags, up to 128.
void addRatio(std::array<uint8_t, 128>& table, int& count, const std::string& value) {
    if (count >= static_cast<int>(table.size()))
        return;
    // Only the value's first byte is kept; an empty value still takes a slot, as 0, so later items
    // keep their positions.
    table[static_cast<size_t>(count++)] = value.empty() ? 0 : static_cast<uint8_t>(value[0]);
}

void storeMainItem(BbbsValues& v, int tag, const std::string& value) {
    switch (tag) {
    case 10: v.bbbsStatDir = value; return;
    case 12: v.bbbsUploadTmpDir = value; return;
    case 14: v.bbbsNodeDir = value; return;
    case 36: v.bbbsNodeCount = DecodeWord16(value); return;
    case 93: v.bbbsRoboCopNode = DecodeFlag(value); return;
    case 94: v.bbbsHippoNode = DecodeFlag(value); return;
    case 278: v.bbbsTextDir = value; return;
    default: break;
    }
    // Each table is fed by two tag ranges of 16 + 118 = 134 tags together, more than its 128
    // slots, so the limit in addRatio can be reached.
    if (inRange(tag, 102, 117) || inRange(tag, 4100, 4217))
        addRatio(v.bbbsFileRatio, v.fileRatioCount, value);
    else if (inRange(tag, 118, 133) || inRange(tag, 3900, 4017))
        addRatio(v.bbbsByteRatio, v.byteRatioCount, value);
}

// Damage at offset 40 gives 1000, whatever r.error holds; with a negative offset the FileError's
// own number is returned.
int errorCode(const TaggedResult& r) {
    if (r.ok)
        return 0;
    // An offset means the file opened and the fault lies inside it.
    return r.badOffset >= 0 ? bbbsCfgDamaged : static_cast<int>(r.error);
}

int readStartupFile(const std::string& path, const TaggedHandler& handler, TaggedResult* detail) {
    TaggedResult r = ReadTaggedItems(path, handler, ValueRule::KeepSingle);
    if (detail)
        *detail = r;
    return errorCode(r);
}

}  // namespace

BbbsPaths bbbsPathsOf(const std::string& homeDir, const BbbsValues& values) {
    return BbbsPaths{homeDir, values.bbbsNodeDir, values.bbbsStatDir};
}

int ReadBbbsConfig(const std::string& homeDir, BbbsValues& out, TaggedResult* detail) {
    // Clearing also sets both ratio counts back to 0, where addRatio starts filling. Items stored
    // before a failure are not taken back, so the result code must be checked before using them.
    out = BbbsValues{};
    // The home directory is enough here: the other two paths are only known once this file has
    // been read.
    BbbsPaths paths{homeDir, {}, {}};
    return readStartupFile(
        paths.mainConfig(),
        [&](int tag, const std::string& value) { storeMainItem(out, tag, value); }, detail);
}

int ReadBbbsNodeConfig(const BbbsPaths& paths, int node, TaggedResult* detail) {
    return readStartupFile(
        paths.nodeConfig(node), [](int, const std::string&) {}, detail);
}

std::string ReadNodeLogPath(const BbbsPaths& paths, int node, FileOpener& opener) {
    const std::string path = paths.nodeConfig(node);
    OpenMessages msgs;
    msgs.cantOpen = "Can't open \"%s\" for \"rb\".";
    msgs.sectorNotFound = "Sector not found while reading file \"%s\".";
    msgs.generalFailure = "General failure while reading file \"%s\".";
    FileHandle file = opener.openForRead(path, msgs);
    if (!file)
        return {};
    std::string logPath;
    TaggedResult r = ReadTaggedItems(
        file,
        [&](int tag, const std::string& value) {
        // If the tag comes more than once, the last value wins.
        if (tag == tagNodeLogPath)
            logPath = value;
        },
        ValueRule::DropLast);
    // A path collected before a fault is discarded: only a file read without error yields one.
    if (r.ok)
        return logPath;
    if (r.error == FileError::IoError)
        opener.report(" `7General failure while reading file \"" + path + "\".");
    else
        opener.report(" `7File \"" + path + "\" is damaged at byte " + std::to_string(r.badOffset) +
                      ".");
    return {};
}
