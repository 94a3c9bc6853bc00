// The robot's configuration record, its defaults and the kxcfg3.000 file.
//
// Loaded once before any thread starts and read-only afterwards, so every thread
// reads it without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct Config {
    std::string bbbsDir;            // tag 0, ends in "/"
    std::string workDir;            // 1
    std::string logFile;            // 2
    std::string virusDir;           // 21
    std::string lcBulletinFile;     // 29
    std::string lcOldBulletinFile;  // 473
    std::string robotNick;          // 3, at most 10
    std::string robotRealName;      // 4, at most 29
    std::array<std::string, 4> ratioText;  // 5..7 as [1..3]; [0] unused
    std::string welcomeText;        // 8
    std::string defaultYell;        // 9, at most 120
    int32_t robotNode = 1;          // 10 (16-bit)
    int32_t robotSpeed = 0;         // 11 (16-bit)
    int32_t nodemsgPollMs = 1000;   // 12 (24-bit)
    int32_t kbdPollNormalMs = 30;   // 13 (24-bit)
    int32_t kbdPollIdleMs = 2000;   // 14 (24-bit)
    int32_t lcShowToNode = 10;      // 30 (16-bit)
    bool fullmoonStatus = false;    // 15
    bool hideLocalUsers = false;    // 16
    bool showYellTune = true;       // 17
    bool useAnsi = false;           // 18
    bool robotMode = true;          // 19
    bool nodeLeds = false;          // 20
    bool nonStdDescriptions = false;// 22
    bool emulateYellBug = false;    // 23
    bool lcEnabled = true;          // 28
    bool lcAutoReset = true;        // 31
    bool lcShortList = true;        // 472
    std::array<std::string, 39> dateNames;       // 32..69 as [1..38]; [0] unused
    std::array<bool, 401> commandEnabled{};      // 70..469 as [1..400]; [0] unused
    std::string smsCentre;          // 24
    std::string smsSender;          // 25
    std::string smsOrigin;          // 470
    int32_t smsCost = 2;            // 26 (16-bit)
    int32_t bbbsNodeCfg = 1;        // 471 (16-bit)
    bool smsSelectSender = true;    // 27
    bool smsAdjustClock = true;     // 474
};

// Values taken from BBBS's own configuration, kept beside Config.
struct BbbsValues {
    std::string bbbsStatDir;       // 10
    std::string bbbsUploadTmpDir;  // 12
    std::string bbbsNodeDir;       // 14
    std::string bbbsTextDir;       // 278
    int32_t bbbsNodeCount = 0;     // 36
    bool bbbsRoboCopNode = false;  // 93
    bool bbbsHippoNode = false;    // 94
    std::array<uint8_t, 128> bbbsFileRatio{};
    std::array<uint8_t, 128> bbbsByteRatio{};
    int fileRatioCount = 0;
    int byteRatioCount = 0;
};

extern Config cfg;
extern BbbsValues bbbs;
extern std::vector<std::string> enabledCommands;  // 32 entries, sorted, empty first
extern std::string nodeCfgSuffix;                 // "001"
extern int utcOffsetHours;                        // -2 after every load

// The 32 words of the command table, in table order.
extern const std::array<const char*, 32> commandWords;
// The tune that plays when no other is found.
extern const char* const builtInTune;

void SetConfigDefaults();
// Robot: defaults, file, BBBS configuration and the derived values. Ends the
// program with its messages when a file cannot be read.
void LoadConfig();
// Robot, after LoadConfig once the log is open (its errors go to the log): rewrites
// melody.kx, looks up a default yell of the form "!n" in it, and makes an empty
// default the built-in tune.
void LoadConfigMelodies();
// Configuration program: never ends the program.
void LoadConfigForEditor();
// What the last load found wrong with kxcfg3.000 (cut short, unreadable), for the
// editor to show; empty when the file read cleanly or was absent.
std::string configLoadProblem();
// Writes kxcfg3.000 in the current directory; false when it cannot be written.
bool SaveConfig();
bool SaveConfigTo(const std::string& path);
// The bytes that SaveConfig writes: every item of cfg in the file's order.
std::string ConfigFileBytes();
void buildEnabledCommands(bool allWords);
