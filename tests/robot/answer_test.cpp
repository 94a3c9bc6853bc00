// One answer, one append: the lines a command says to a node reach its file in one
// write, whole and in order, after one check that the caller is still there; and
// before the command waits for anything.
#include <functional>
#include <stdexcept>
#include <thread>

#include "common/datafile.h"
#include "common/melody.h"
#include "platform/spawn.h"
#include "robot/dispatcher.h"
#include "robot/localsend.h"
#include "robot/nodeboard.h"
#include "robot/reportboard.h"
#include "support/eventually.h"
#include "support/faults.h"
#include "support/writefault.h"

namespace {

using DispatchedAnswers = ReportBoard;

// A command of many lines, as a caller sends it: the lines the dispatcher says (seen
// through the send hook first) arrive in her file as they were said, in one write.
TEST_F(DispatchedAnswers, ACommandOfManyLinesArrivesInOneWriteWholeAndInOrder) {
    for (const char* command : {"help", "?", "stat", "sysstat"}) {
        SCOPED_TRACE(command);
        sent.clear();
        from(3, command);
        const std::vector<std::string> said = textsTo(3);
        ASSERT_GT(said.size(), 3u);
        setSendHook({});
        std::string bytes;
        {
            WriteCount count;
            from(3, command);
            EXPECT_EQ(count.of(msgFile(3)), 1);
        }
        bytes = readBytes(msgFile(3));
        EXPECT_EQ(bytes.size(), said.size() * msgRecordSize);
        std::vector<std::string> got;
        for (const MsgRecord& r : decodeMsgRecords(bytes))
            got.push_back(r.text);
        EXPECT_EQ(got, said);
        std::remove(msgFile(3).c_str());
        setSendHook([this](int node, const std::string& text) {
            sent.push_back({node, text, logLines().size()});
        });
    }
}

class Answers : public NodeBoard {
protected:
    void SetUp() override {
        NodeBoard::SetUp();
        writeNodes({{1, "Ann", "Ann Lee"}, {3, "Cy", "Cy Wu"}, {5, "Dee", "Dee Fox"}});
    }
    void TearDown() override {
        filesSetWriteHook({});
        setSendHook({});
        NodeBoard::TearDown();
    }

    void logOff(int node) {
        std::vector<Caller> on;
        for (const Caller& c :
             std::vector<Caller>{{1, "Ann", "Ann Lee"}, {3, "Cy", "Cy Wu"}, {5, "Dee", "Dee Fox"}})
            if (c.node != node)
                on.push_back(c);
        writeNodes(on);
    }

    static std::vector<std::string> textsOf(const std::vector<MsgRecord>& records) {
        std::vector<std::string> out;
        for (const MsgRecord& r : records)
            out.push_back(r.text);
        return out;
    }
};

// Lines to several nodes: one write for each node, each node's lines in the order
// they were said, whatever came between them for others; the chat channel's line
// goes to every node on line, with its own sender name.
TEST_F(Answers, EachNodeGetsItsLinesInOneWrite) {
    WriteCount count;
    {
        AnswerScope answer;
        sendNodeMessage(1, "a1");
        sendNodeMessage(3, "c1");
        sendNodeMessage(0, "all");
        sendNodeMessage(1, "a2");
        sendNodeMessage(3, "c2");
        EXPECT_FALSE(fileExists(msgFile(1)));
    }
    EXPECT_EQ(textsOf(messagesOf(1)), (std::vector<std::string>{"a1", "all", "a2"}));
    EXPECT_EQ(textsOf(messagesOf(3)), (std::vector<std::string>{"c1", "all", "c2"}));
    EXPECT_EQ(textsOf(messagesOf(5)), (std::vector<std::string>{"all"}));
    EXPECT_EQ(messagesOf(5)[0].senderName, "#chat:Kestrix");
    EXPECT_EQ(messagesOf(1)[0].senderName, "Kestrix");
    EXPECT_FALSE(fileExists(msgFile(2)));
    EXPECT_FALSE(fileExists(msgFile(4)));
    for (int node : {1, 3, 5})
        EXPECT_EQ(count.of(msgFile(node)), 1) << node;
}

// A caller who logs off before her answer goes out gets none of it, the chat line
// included; the others get theirs.
TEST_F(Answers, ACallerWhoLeftBeforeTheAppendGetsNothing) {
    struct Case {
        const char* name;
        std::function<void()> say;
    };
    const Case cases[] =
        {
            {"her own lines",
             [] {
        sendNodeMessage(1, "one");
        sendNodeMessage(1, "two");
        sendNodeMessage(3, "for Cy");
             }},
            {"the chat channel",
             [] {
        sendNodeMessage(0, "one");
        sendNodeMessage(3, "for Cy");
             }},
               };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeNodes({{1, "Ann", "Ann Lee"}, {3, "Cy", "Cy Wu"}, {5, "Dee", "Dee Fox"}});
        {
            AnswerScope answer;
            c.say();
            logOff(1);
        }
        EXPECT_FALSE(fileExists(msgFile(1)));
        EXPECT_EQ(messagesOf(3).back().text, "for Cy");
        std::remove(msgFile(1).c_str());
        std::remove(msgFile(3).c_str());
        std::remove(msgFile(5).c_str());
    }
}

// Before the work waits (a tune played, a child program run, a locked file waited
// for), what it has said is in the caller's file: the caller reads it meanwhile.
TEST_F(Answers, TheLinesSaidGoOutBeforeAWait) {
    struct Case {
        const char* name;
        std::function<std::string(const std::string& file)> waitAndLook;  // the file as seen
    };
    const std::string copy = dir / "seen";
    auto tune = [](const std::string& file) {
        std::string seen;
        playTune("c", [&](size_t, size_t) {
            if (seen.empty())
                seen = readBytes(file);
        });
        return seen;
    };
    auto child = [&](const std::string& file) {
        const SpawnResult r =
            spawnAndWait({"/bin/sh", "-c", "cat \"$0\" > \"$1\"", file, copy}, "", {});
        EXPECT_TRUE(r.started);
        return readBytes(copy);
    };
    auto lockedFile = [&](const std::string& file) {
        const std::string locked = dir / "locked.dat";
        writeBytes(locked, "x");
        ChildLock lock(locked);
        EXPECT_TRUE(lock.held());
        // The other program lets go once the caller has read her lines (or after
        // the deadline, when they never come).
        std::string seen;
        std::thread other([&] {
            (void)eventually([&] { return fileSize(file) >= 2 * msgRecordSize; });
            seen = readBytes(file);
            lock.release();
        });
        FileHandle h = OpenDataFile(locked, "rb", Flavour::Fatal, false, {});
        EXPECT_TRUE(h);
        other.join();
        return seen;
    };
    const Case cases[] = {
        {"a tune", tune},
        {"a child program", child},
        {"a file another program holds locked", lockedFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(msgFile(1).c_str());
        std::string seen;
        {
            AnswerScope answer;
            sendNodeMessage(1, "Paging SysOp...");
            sendNodeMessage(1, "still paging");
            seen = c.waitAndLook(msgFile(1));
            sendNodeMessage(1, "after");
        }
        EXPECT_EQ(textsOf(decodeMsgRecords(seen)),
                  (std::vector<std::string>{"Paging SysOp...", "still paging"}));
        EXPECT_EQ(textsOf(messagesOf(1)),
                  (std::vector<std::string>{"Paging SysOp...", "still paging", "after"}));
    }
}

// An answer that ends by an exception still goes out.
TEST_F(Answers, AnAnswerCutShortByAnExceptionIsSent) {
    EXPECT_THROW(
        {
            AnswerScope answer;
            sendNodeMessage(3, "before the fault");
            throw std::runtime_error("fault");
        },
        std::runtime_error);
    EXPECT_EQ(textsOf(messagesOf(3)), (std::vector<std::string>{"before the fault"}));
}


// The SysOp forwards a command with a message: the message is in the caller's file
// before the command is planted in the robot's own, where the reader may find it at
// once and answer it.
TEST_F(Answers, AForwardsMessageGoesOutBeforeTheCommandIsPlanted) {
    std::string atPlanting;
    bool planted = false;
    filesSetFaultHook([&](const std::string& path, bool) {
        if (path == msgFile(cfg.robotNode) && !planted) {
            planted = true;
            atPlanting = readBytes(msgFile(1));
        }
        return FileError::None;
    });
    {
        AnswerScope answer;
        forwardCommand("1 stat hello there");
    }
    filesSetFaultHook({});
    ASSERT_TRUE(planted);
    EXPECT_EQ(textsOf(decodeMsgRecords(atPlanting)), (std::vector<std::string>{"hello there"}));
    std::vector<MsgRecord> own = messagesOf(cfg.robotNode);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].text, "stat");
    EXPECT_EQ(own[0].senderName, "Ann");
}

}  // namespace
