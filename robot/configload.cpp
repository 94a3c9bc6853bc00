/*
 * Fills cfg and bbbs in stages that build on each other: defaults, the robot's own file over them,
 * then BBBS's files, found through cfg.bbbsDir. The first stage that fails returns its text at
 * once and undoes nothing, so both may be half filled unless the result is empty. The melody step
 * is separate and needs cfg loaded.
 */
#include "robot/configload.h"

#include "bbbs/bbbscfg.h"
#include "common/config.h"
#include "common/console.h"
#include "common/programexit.h"
#include "common/convert.h"
#include "common/melody.h"
#include "common/melodyfile.h"
#include "platform/files.h"
#include "robot/commandset.h"
#include "robot/fatalstop.h"
#include "robot/yell.h"

namespace {

// The text that refuses a BBBS file, or nothing when it was read.
std::optional<ConfigRefusal> bbbsFileRefusal(int code, const TaggedResult& r,
                                             const std::string& path) {
    if (code == 0)
        return std::nullopt;
    // Only damage has a byte offset to show; every other nonzero code is told as a failed open.
    if (code == bbbsCfgDamaged)
        return ConfigRefusal{"`7File \"" + path + "\" is damaged at byte " +
                             IntToText(r.badOffset) + ".\r\n"};
    return ConfigRefusal{"`7Can't open \"" + path + "\" for \"rb\".\r\n"};
}

bool configFileMissing() {
    FileHandle probe;
    FileError err = fileOpen(configPath(), false, probe);
    probe.close();
    // A file that exists but won't open is not missing: LoadConfig goes on to ReadConfigFile.
    return err == FileError::NotFound || err == FileError::PathNotFound;
}

// "!n" names a tune of the melody file; "!0" stays, as it asks for a random tune.
void expandDefaultYell() {
    if (cfg.defaultYell.empty() || cfg.defaultYell[0] != '!' || cfg.defaultYell == "!0")
        return;
    // At most five characters count, so "!123456" asks for tune 12345. A number below 1 empties
    // the yell and its title.
    int32_t n = TextToInt(cfg.defaultYell.substr(1, 5));
    MelodyTune t = n >= 1 ? readMelodyTune(n) : MelodyTune{};
    cfg.defaultYell = t.tune.substr(0, 120);
    setYellTitle(t.title);
}

}  // namespace

std::optional<ConfigRefusal> LoadConfig() {
    SetConfigDefaults();
    if (configFileMissing())
        return ConfigRefusal{"`7Configuration file `f\"kxcfg3.000\"`7 not found.\r\n"
                             "`7Please configure Kestrix with command `f\"KXCFG3\"`7.\r\n",
                             false};
    if (std::string problem = ReadConfigFile(); !problem.empty())
        return ConfigRefusal{"`7" + problem + "\r\n"};
    FinishConfigPaths();

    TaggedResult r;
    int code = ReadBbbsConfig(cfg.bbbsDir, bbbs, &r);
    // Built before the code is checked, because the refusal names the main file.
    const BbbsPaths paths = bbbsPathsOf(cfg.bbbsDir, bbbs);
    if (auto refusal = bbbsFileRefusal(code, r, paths.mainConfig()))
        return refusal;
    code = ReadBbbsNodeConfig(paths, cfg.bbbsNodeCfg, &r);
    if (auto refusal = bbbsFileRefusal(code, r, paths.nodeConfig(cfg.bbbsNodeCfg)))
        return refusal;

    setDateNames(cfg.dateNames);
    FinishBulletinPath();
    buildEnabledCommands(false);
    setOldTunePlayer(cfg.emulateYellBug);
    return std::nullopt;
}

void LoadConfigOrStop() {
    std::optional<ConfigRefusal> refusal = LoadConfig();
    if (!refusal)
        return;
    // Only a missing kxcfg3.000 clears abnormal and so exits with code 1 below.
    if (refusal->abnormal)
        stopAtStart(refusal->text);
    ConsolePrint(Target::Direct, refusal->text);
    ExitProgram(1);
}

void LoadConfigMelodies() {
    writeMelodyFile("");
    expandDefaultYell();
    // Also catches a "!n" whose tune came back empty.
    if (cfg.defaultYell.empty())
        cfg.defaultYell = builtInTune;
}
