/*
 * Takes settings from BBBS's main configuration file into the global `bbbs` and looks up a node's
 * log path in that node's own file. The two startup readers pass a path and an item handler to one
 * helper, which hands out the reader's result and reduces it to a single number. ReadNodeLogPath
 * works apart from them: it opens the file itself, logs a fault and returns text instead of a
 * code. The paths build on cfg.bbbsDir, so the robot's own configuration has to be loaded first.
 */
#include "common/bbbscfg.h"

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"

namespace {

constexpr int tagNodeLogPath = 8;

bool inRange(int tag, int lo, int hi) { return tag >= lo && tag <= hi; }

// Ratio items fill their table in file order, whatever their tags, up to 128.
void addRatio(std::array<uint8_t, 128>& table, int& count, const std::string& value) {
    // Two tag ranges feed a table, 16 + 118 = 134 tags for the file ratios (102 to 117, 4100 to
    // 4217), so a file can bring more than 128 items; the surplus is dropped.
    if (count >= static_cast<int>(table.size()))
        return;
    // An empty value still takes a place, as 0, so the ratios after it keep their positions.
    table[static_cast<size_t>(count++)] = value.empty() ? 0 : static_cast<uint8_t>(value[0]);
}

void storeMainItem(int tag, const std::string& value) {
    switch (tag) {
    case 10: bbbs.bbbsStatDir = value; return;
    case 12: bbbs.bbbsUploadTmpDir = value; return;
    case 14: bbbs.bbbsNodeDir = value; return;
    case 36: bbbs.bbbsNodeCount = DecodeWord16(value); return;
    case 93: bbbs.bbbsRoboCopNode = DecodeFlag(value); return;
    case 94: bbbs.bbbsHippoNode = DecodeFlag(value); return;
    case 278: bbbs.bbbsTextDir = value; return;
    default: break;
    }
    if (inRange(tag, 102, 117) || inRange(tag, 4100, 4217))
        addRatio(bbbs.bbbsFileRatio, bbbs.fileRatioCount, value);
    else if (inRange(tag, 118, 133) || inRange(tag, 3900, 4017))
        addRatio(bbbs.bbbsByteRatio, bbbs.byteRatioCount, value);
}

int errorCode(const TaggedResult& r) {
    if (r.ok)
        return 0;
    // An offset means the file opened and the fault lies inside it.
    return r.badOffset >= 0 ? bbbsCfgDamaged : static_cast<int>(r.error);
}

int readStartupFile(const std::string& path, const TaggedHandler& handler,
                    TaggedResult* detail) {
    TaggedResult r = ReadTaggedItems(path, handler, ValueRule::KeepSingle);
    if (detail)
        *detail = r;
    return errorCode(r);
}

} // namespace

std::string bbbsNodeConfigPath(int node) {
    std::string number = IntToText(node);
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    // The directory is joined as it stands, so it must end in a slash. Node 7 gives
    // "bbbscfg4.007"; node 1234 keeps its four digits.
    return cfg.bbbsDir + "bbbscfg4." + number;
}

int ReadBbbsConfig(TaggedResult* detail) {
    bbbs = BbbsValues{};
    return readStartupFile(cfg.bbbsDir + "bbbscfg4.000", storeMainItem, detail);
}

int ReadBbbsNodeConfig(TaggedResult* detail) {
    // The suffix stays "001" until FinishConfigPaths has derived it from the robot's
    // configuration.
    return readStartupFile(cfg.bbbsDir + "bbbscfg4." + nodeCfgSuffix,
                           [](int, const std::string&) {}, detail);
}

std::string ReadNodeLogPath(int node) {
    const std::string path = bbbsNodeConfigPath(node);
    OpenMessages msgs;
    msgs.cantOpen = "Can't open \"%s\" for \"rb\".";
    msgs.sectorNotFound = "Sector not found while reading file \"%s\".";
    msgs.generalFailure = "General failure while reading file \"%s\".";
    FileHandle file = OpenDataFile(path, "rb", Flavour::GiveUp, false, msgs);
    if (!file)
        return {};
    std::string logPath;
    TaggedResult r = ReadTaggedItems(
        file,
        [&](int tag, const std::string& value) {
            if (tag == tagNodeLogPath)
                logPath = value;
        },
        ValueRule::DropLast);
    // A path found before a fault is discarded. A file that reads cleanly but has no item 8 also
    // gives an empty text, without a log line.
    if (r.ok)
        return logPath;
    if (r.error == FileError::IoError)
        logLineF(" `7General failure while reading file \"" + path + "\".");
    else
        logLineF(" `7File \"" + path + "\" is damaged at byte " + IntToText(r.badOffset) + ".");
    return {};
}
