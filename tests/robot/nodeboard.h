// A board of node files in a temporary directory: bbbsnode with chosen callers, the
// nodemessage files, the robot's settings, and a log file to read back.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbbs/mailbox.h"
#include "bbbs/msgrecord.h"
#include "bbbs/noderecord.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/startdir.h"
#include "platform/files.h"
#include "platform/tone.h"
#include "robot/layout.h"
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"
#include "robot/state.h"
#include "support/fixture.h"
#include "support/records.h"
#include "support/robotservices.h"

// Describes one node's caller for writeNodes. Status 1 puts the caller on line, and 0 leaves the
// name in the record of a node that is logged off.
struct Caller {
    int node;
    std::string nick;
    std::string name;
    int status = 1;
};

inline NodeRecord callerRecord(const Caller& c) {
    // Starting from the default record gives every field not set below a usable value.
    NodeRecord r = defaultNodeRecord(0x0A1E, 1000);
    r.status = static_cast<uint8_t>(c.status);
    r.speed = 33600;
    setFieldText(r.nick, c.nick);
    setFieldText(r.callerName, c.name);
    return r;
}

// The mailbox under the robot's rule for data files (fatal flavour).
inline bool appendNodeMessage(const std::string& path, const MsgRecord& record) {
    DataFileOpener opener(Flavour::Fatal);
    return appendMessage(path, record, opener);
}
inline bool takeNodeMessages(const std::string& path, std::string& records) {
    DataFileOpener opener(Flavour::Fatal);
    MailboxTake box = mailboxTakeFor(path);
    return takeAllMessages(box, records, opener);
}

// Puts the robot on node 4 of a five-node board whose files all lie in a temporary directory.
// Settings, log, start directory and services belong to the whole process, so SetUp points them at
// this board and TearDown takes away what must not outlive it.
class NodeBoard : public ::testing::Test {
protected:
    TempDir dir;
    // The clock stands still from construction on, so times in the log can be compared as fixed
    // text, such as 10:30.
    FrozenClock clock{makeTime(2024, 3, 9, 10, 30, 15)};
    std::vector<std::string> seen;
    std::string savedStart;

    void SetUp() override {
        // Must come before the assignments to cfg, which it would otherwise overwrite.
        SetConfigDefaults();
        cfg.robotNode = 4;
        cfg.robotNick = "Kestrix";
        cfg.robotRealName = "Kestrix Robot";
        cfg.robotSpeed = 19200;
        cfg.robotMode = false;
        cfg.useAnsi = false;
        bbbs = BbbsValues{};
        bbbs.bbbsNodeDir = dir.path();
        bbbs.bbbsNodeCount = 5;
        // The robot's own files (the last callers among them) stay in the board.
        savedStart = startDirectory();
        setStartDirectory(dir.path());
        cfg.lcBulletinFile = dir / "bull42";
        resetRobotState();
        quitFlag = false;
        startLoginTime = 0x0910;
        consoleSetLogFile(dir / "kx.log");
        screenInit(80, 25);
        consoleSetLayout(startLayout(80, 25));
        resetChatLineCounter();
        toneUseRecorder("", false);
        toneClearRecorded();
        // Messages the robot reads are collected in seen instead of being acted on. The function
        // holds a pointer to this fixture, so TearDown has to remove it before the fixture is
        // destroyed.
        changeRobotServices([&](RobotServices& s_) {
            s_.messages = [this](const std::string& m) { seen.push_back(m); };
        });
    }

    void TearDown() override {
        setStartDirectory(savedStart);
        changeRobotServices([&](RobotServices& s_) { s_.messages = {}; });
        // The log file lies in the temporary directory, so logging is turned away from it before
        // that directory goes.
        consoleSetLogFile("NUL");
        // These flags are global too, and one left set would carry over into the next test.
        quitFlag = false;
        receivingStopped = false;
    }

    // Writes bbbsnode with a record for each node 1..count; nodes without a caller
    // get a default (logged-off) record.
    void writeNodes(const std::vector<Caller>& callers, int count = -1) {
        if (count < 0)
            count = bbbs.bbbsNodeCount;
        std::string bytes;
        // A node is found by its place in the file, node k at record k - 1, so gaps must be
        // filled. If two callers name the same node the later one counts, and a caller beyond
        // count is left out.
        for (int k = 1; k <= count; k++) {
            NodeRecord r = defaultNodeRecord(0x0A1E, 1000);
            for (const Caller& c : callers)
                if (c.node == k)
                    r = callerRecord(c);
            bytes += recordBytes(r, encodeNodeRecord);
        }
        writeBytes(dir / "bbbsnode", bytes);
    }

    std::string statusFile() const { return readBytes(dir / "bbbsnode"); }
    std::string msgFile(int node) const { return dir / ("bbbsmsg." + IntToText(node)); }
    std::vector<MsgRecord> messagesOf(int node) const {
        return decodeMsgRecords(readBytes(msgFile(node)));
    }

    // Writes the robot's own message file. The tail goes behind the whole records as raw bytes,
    // which lets a test leave a partial record at the end.
    void plant(const std::vector<MsgRecord>& records, const std::string& tail = "") {
        std::string bytes;
        for (const MsgRecord& r : records)
            bytes += recordBytes(r, encodeMsgRecord);
        writeBytes(msgFile(cfg.robotNode), bytes + tail);
    }

    // The log file's lines without their date prefix.
    std::vector<std::string> logLines() const {
        std::vector<std::string> out;
        std::string text = readBytes(dir / "kx.log");
        size_t start = 0;
        // Only text closed by a line end is returned, and a last piece without one is left out.
        // The step of 2 passes over the \r\n.
        for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2) {
            std::string line = text.substr(start, p - start);
            // The prefix is seven characters long. A line no longer than that is kept whole, so an
            // empty line still shows up.
            out.push_back(line.size() > 7 ? line.substr(7) : line);
        }
        return out;
    }
};
