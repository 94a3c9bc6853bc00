// The robot's configuration as a record: one field per item of kxcfg3.000.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Defaults, widths and storage of every field are in configitems.h.
struct Config {
    std::string bbbsDir;                     // tag 0, ends in "/"
    std::string workDir;                     // 1
    std::string logFile;                     // 2
    std::string virusDir;                    // 21
    std::string lcBulletinFile;              // 29
    std::string lcOldBulletinFile;           // 473
    std::string robotNick;                   // 3, at most 10
    std::string robotRealName;               // 4, at most 29
    std::array<std::string, 4> ratioText;    // 5..7 as [1..3]; [0] unused
    std::string welcomeText;                 // 8
    std::string defaultYell;                 // 9, at most 120
    int32_t robotNode{};                     // 10 (16-bit)
    int32_t robotSpeed{};                    // 11 (16-bit)
    int32_t nodemsgPollMs{};                 // 12 (24-bit)
    int32_t kbdPollNormalMs{};               // 13 (24-bit)
    int32_t kbdPollIdleMs{};                 // 14 (24-bit)
    int32_t lcShowToNode{};                  // 30 (16-bit)
    bool fullmoonStatus{};                   // 15
    bool hideLocalUsers{};                   // 16
    bool showYellTune{};                     // 17
    bool useAnsi{};                          // 18
    bool robotMode{};                        // 19
    bool nodeLeds{};                         // 20
    bool nonStdDescriptions{};               // 22
    bool emulateYellBug{};                   // 23
    bool lcEnabled{};                        // 28
    bool lcAutoReset{};                      // 31
    bool lcShortList{};                      // 472
    std::array<std::string, 39> dateNames;   // 32..69 as [1..38]; [0] unused
    std::array<bool, 401> commandEnabled{};  // 70..469 as [1..400]; [0] unused
    std::string smsCentre;                   // 24
    std::string smsSender;                   // 25
    std::string smsOrigin;                   // 470
    int32_t smsCost{};                       // 26 (16-bit)
    int32_t bbbsNodeCfg{};                   // 471 (16-bit)
    bool smsSelectSender{};                  // 27
    bool smsAdjustClock{};                   // 474
};

// The 32 words of the command table, in table order; word k is enabled by
// Config::commandEnabled[k + 1].
extern const std::array<const char*, 32> commandWords;
