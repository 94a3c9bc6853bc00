// A headless board in a temporary directory for the targets that drive the robot's
// commands: the node file with callers on nodes 2 and 3, a week of statistics, a
// user file, every command enabled, the log in the board, and every nodemessage the
// robot sends caught by the send hook, so that nothing is written outside the board.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bbbs/noderecord.h"
#include "bbbs/statfile.h"
#include "bbbs/user.h"
#include "common/config.h"
#include "common/console.h"
#include "common/logfile.h"
#include "common/startdir.h"
#include "common/stats.h"
#include "fuzz/check.h"
#include "platform/screen.h"
#include "platform/tone.h"
#include "robot/commandset.h"
#include "robot/layout.h"
#include "robot/nodemsg.h"
#include "robot/state.h"
#include "support/fixture.h"
#include "support/services.h"

struct SentMessage {
    int node;
    std::string text;
};

class FuzzBoard {
public:
    static constexpr int robotNode = 4, nodeCount = 5;

    FuzzBoard() : clock_(makeTime(2024, 3, 9, 10, 30, 15)) {
        setStartDirectory(dir_.path());
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        toneUseRecorder("", false);
        setSendHook([this](int node, const std::string& text) { sent.push_back({node, text}); });
        std::string users;
        for (const char* name : {"SYSOP", "BOB", "ANN LEE"}) {
            UserRecord r;
            r.name = name;
            r.birthDate = "12.03.1970";
            users += recordBytes(r, encodeUserRecord);
        }
        writeBytes(dir_ / "bbbsuser.dat", users);
        StatRecord week;
        for (size_t k = 0; k < statDayCount; k++) {
            week.days[k].dayNumber = dayNumberOf(2024, 3, 3 + int(k));
            week.days[k].userMessages = int32_t(k * 3);
            week.days[k].userCalls = int32_t(k + 1);
        }
        writeBytes(dir_ / "bbbsstat.dat", recordBytes(week, encodeStatRecord));
        setCurrentStats(std::make_shared<const StatRecord>(week));
        writeNodes();
    }

    // The settings and the robot's state as a fresh start has them; the log emptied.
    void reset() {
        SetConfigDefaults();
        cfg.robotNode = robotNode;
        cfg.robotNick = "Kestrix";
        cfg.robotRealName = "Kestrix Robot";
        cfg.robotMode = false;
        cfg.useAnsi = false;
        cfg.lcBulletinFile = dir_ / "bull42";
        for (size_t k = 1; k <= commandWords.size(); k++)
            cfg.commandEnabled[k] = true;
        buildEnabledCommands(false);
        bbbs = BbbsValues{};
        bbbs.bbbsNodeDir = dir_.path();
        bbbs.bbbsStatDir = dir_.path();
        bbbs.bbbsTextDir = dir_.path();
        bbbs.bbbsUploadTmpDir = dir_.path();
        bbbs.bbbsNodeCount = nodeCount;
        resetRobotState();
        resetChatLineCounter();
        quitFlag = false;
        changeProgramServices([&](ProgramServices& s_) { s_.pagerStop = quitRequested; });
        consoleLinkNode = 0;
        toneClearRecorded();
        std::remove((dir_ / "kx.log").c_str());
        consoleSetLogFile(dir_ / "kx.log");
        sent.clear();
    }

    const std::string& path() const { return dir_.path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

    // Every line of the log ends in CR LF, and no byte of a caller's text reaches it
    // raw: no control character but the line ends.
    void checkLog() const {
        const std::string log = readBytes(dir_ / "kx.log");
        for (size_t k = 0; k < log.size(); k++) {
            const auto b = static_cast<unsigned char>(log[k]);
            if (b == '\n')
                check(k > 0 && log[k - 1] == '\r');
            else if (b == '\r')
                check(k + 1 < log.size() && log[k + 1] == '\n');
            else
                check(b >= 32 && b != 127);
        }
        check(log.empty() || log.back() == '\n');
    }

    std::vector<SentMessage> sent;

private:
    void writeNodes() {
        std::string bytes;
        for (int k = 1; k <= nodeCount; k++) {
            NodeRecord r = defaultNodeRecord(0x0A1E, 1000);
            const char* nick = k == 2 ? "Bob" : k == 3 ? "Ann" : nullptr;
            const char* name = k == 2 ? "Bob" : k == 3 ? "Ann Lee" : nullptr;
            if (nick) {
                r.status = 1;
                r.speed = 33600;
                setFieldText(r.nick, nick);
                setFieldText(r.callerName, name);
            }
            bytes += recordBytes(r, encodeNodeRecord);
        }
        writeBytes(dir_ / "bbbsnode", bytes);
    }

    TempDir dir_;
    FrozenClock clock_;
};
