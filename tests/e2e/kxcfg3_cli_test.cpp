// kxcfg3 from a script: --help, --version, refused arguments, and --set / --dump
// on a board made by bbsim, with the robot reading what was saved.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include "common/startdir.h"
#include "common/version.h"
#include "platform/files.h"
#include "robot/configload.h"
#include "support/e2e.h"

namespace {

struct Ran {
    int code = -1;
    std::string out, err;
};

std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

Ran run(const std::string& dir, const std::string& program, const std::vector<std::string>& args) {
    Ran r;
    const std::string errFile = dir + "/cli.err";
    std::string cmd = "cd " + quoted(dir) + " && " + testBinary(program);
    for (const std::string& a : args)
        cmd += " " + quoted(a);
    const int status = runCommand(cmd + " 2>" + quoted(errFile) + " </dev/null", &r.out);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = readBytes(errFile);
    std::remove(errFile.c_str());
    return r;
}

Ran kxcfg3(const Board& b, const std::vector<std::string>& args) { return run(b.dir.path(), "kxcfg3", args); }

bool isDir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

TEST(Kxcfg3CliE2E, HelpVersionAndRefusedArgumentsNeedNoTerminal) {
    Board board;
    Ran help = kxcfg3(board, {"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_EQ(help.out.rfind("Usage: kxcfg3", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--set NAME=VALUE"), std::string::npos);
    // The three programs name the one version in the same form, so a script can
    // read any of them alike.
    for (const char* program : {"kxcfg3", "ambro", "bbsim"}) {
        Ran version = run(board.dir.path(), program, {"--version"});
        EXPECT_EQ(version.code, 0) << program;
        EXPECT_EQ(version.out, std::string(program) + " (Kestrix/2) " + kxVersionNumber + "\n");
        EXPECT_EQ(version.err, "") << program;
    }

    const std::string before = readBytes(board.path("kxcfg3.000"));
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--frobnicate"}, {"--lod"}, {"-x"}, {"--set"}}) {
        Ran bad = kxcfg3(board, args);
        EXPECT_EQ(bad.code, 2) << args[0];
        EXPECT_TRUE(bad.out.empty()) << args[0];
        EXPECT_NE(bad.err.find("Try \"kxcfg3 --help\"."), std::string::npos) << bad.err;
    }
    EXPECT_NE(kxcfg3(board, {"--frobnicate"}).err.find("unknown option --frobnicate"), std::string::npos);
    EXPECT_EQ(readBytes(board.path("kxcfg3.000")), before);
}

// What kxcfg3 says on standard error is UTF-8, as it reads its values, one message
// a line: a refused character as typed, each load problem on its own line.
TEST(Kxcfg3CliE2E, MessagesShowTheirCharactersAsTypedOneALine) {
    Board board;
    Ran refused = kxcfg3(board, {"--set", "workDir=/tmp/\xC3\xA2"});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err, "kxcfg3: workDir: \"\xC3\xA2\" is not allowed here (letters, digits and & - . / : @ [ ] ^ _); "
                           "nothing saved.\n");

    writeBytes(board.path("kxcfg3.000"), std::string("\x00\x00\x50" "abc", 6));
    unlink(board.path("melody.kx").c_str());
    ASSERT_EQ(mkdir(board.path("melody.kx").c_str(), 0755), 0);
    Ran dump = kxcfg3(board, {"--dump"});
    EXPECT_EQ(dump.code, 0);
    const std::vector<std::string> lines = splitLines(dump.err, "\n");
    ASSERT_EQ(lines.size(), 2u) << dump.err;
    EXPECT_EQ(lines[0].rfind("kxcfg3: Configuration file ", 0), 0u) << dump.err;
    EXPECT_EQ(lines[0].find("melody.kx"), std::string::npos) << dump.err;
    EXPECT_EQ(lines[1].rfind("kxcfg3: ", 0), 0u) << dump.err;
    EXPECT_NE(lines[1].find("Can't open \"melody.kx\" for \"rt\"."), std::string::npos) << dump.err;
}

TEST(Kxcfg3CliE2E, SetThenDumpAndTheRobotAnswersWithTheNewNick) {
    Board board;
    Ran set = kxcfg3(board, {"--set", "robotMode=off", "robotNode=2", "robotNick=Ann",
                             "workDir=" + board.path("kx\\spool"), "robotRealName=Zoë Robot",
                             "dateNames.mon.long=Maanantai", "commandEnabled.stat=off"});
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_NE(set.err.find("workDir: \"" + board.path("kx/spool") + "\" became \"" +
                           board.path("kx/spool/") + "\""),
              std::string::npos)
        << set.err;
    EXPECT_TRUE(isDir(board.path("kx/spool"))) << "the save makes the directories it names";

    Ran dump = kxcfg3(board, {"--dump"});
    ASSERT_EQ(dump.code, 0) << dump.err;
    for (const std::string line :
         {"robotMode = off", "robotNode = 2", "robotNick = Ann", "robotRealName = Zoë Robot",
          "dateNames.mon.long = Maanantai", "commandEnabled.stat = off", "commandEnabled.who = on"})
        EXPECT_NE(("\n" + dump.out).find("\n" + line + "\n"), std::string::npos) << line;
    EXPECT_NE(dump.out.find("\nworkDir = " + board.path("kx/spool/") + "\n"), std::string::npos);

    const std::string saved = startDirectory();
    setStartDirectory(board.dir.path());
    std::optional<ConfigRefusal> refused = LoadConfig();
    setStartDirectory(saved);
    ASSERT_FALSE(refused) << refused->text;
    EXPECT_EQ(cfg.robotNode, 2);
    EXPECT_EQ(cfg.robotRealName, "Zo\x89 Robot") << "stored as code page 437";
    EXPECT_FALSE(cfg.commandEnabled[26]);

    Ran answer = run(board.dir.path(), "ambro", {"--run", "sysstat"});
    EXPECT_EQ(answer.code, 0) << answer.err;
    EXPECT_EQ(answer.out.rfind("*Ann* System uptime is ", 0), 0u) << answer.out;
}

// Every line of a dump given back to --set (with pxtn! for the expert toggle)
// saves the same bytes: the dump's form is what --set reads.
TEST(Kxcfg3CliE2E, ADumpGivenBackToSetSavesTheSameFile) {
    Board board;
    ASSERT_EQ(kxcfg3(board, {"--set", "robotMode=off", "ratioText.3=  spaced  ", "smsOrigin=Äkäslompolo"}).code, 0);
    const std::string before = readBytes(board.path("kxcfg3.000"));
    Ran dump = kxcfg3(board, {"--dump"});
    std::vector<std::string> args = {"pxtn!", "--set"};
    for (const std::string& line : splitLines(dump.out, "\n")) {
        const size_t eq = line.find(" = ");
        ASSERT_NE(eq, std::string::npos) << line;
        const std::string name = line.substr(0, eq);
        // Fields no screen edits: kept as they are by any save.
        if (name == "lcShortList" || name == "bbbsNodeCfg" || name == "commandEnabled.33")
            continue;
        args.push_back(name + "=" + line.substr(eq + 3));
    }
    ASSERT_GT(args.size(), 90u);
    Ran set = kxcfg3(board, args);
    ASSERT_EQ(set.code, 0) << set.err;
    EXPECT_EQ(readBytes(board.path("kxcfg3.000")), before);
    EXPECT_EQ(kxcfg3(board, {"--dump"}).out, dump.out);
}

TEST(Kxcfg3CliE2E, ARefusedChangeSavesNothing) {
    Board board;
    const std::string before = readBytes(board.path("kxcfg3.000"));
    Ran r = kxcfg3(board, {"--set", "robotMode=off", "robotNick=Ann", "nodemsgPollMs=fast"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "kxcfg3: nodemsgPollMs: \"f\" is not allowed here (digits only); nothing saved.\n");
    EXPECT_EQ(readBytes(board.path("kxcfg3.000")), before);
}

} // namespace

// A work directory among BBBS's files or the system's is refused with the directory
// it collides with, however it is spelled, and the file stays as it was; one of the
// robot's own is taken.
TEST(Kxcfg3CliE2E, AWorkDirectoryAmongTheBoardsFilesIsRefused) {
    Board board;
    ASSERT_EQ(symlink(board.path("stat").c_str(), board.path("statlink").c_str()), 0);
    const std::string before = readBytes(board.path("kxcfg3.000"));
    const std::string stat = "the BBBS statistics directory \"" + board.path("stat/") + "\"";
    const std::vector<std::pair<std::string, std::string>> refused = {
        {board.path("stat/"), stat},
        {board.path("stat/../stat"), stat},
        {"stat/", stat},
        {board.path("statlink/"), stat},
        {board.path("stat/work/"), "lies inside " + stat},
        {board.path("upload/"), "the BBBS upload directory"},
        {board.path("node/"), "the BBBS node directory"},
        {board.path("text/"), "the BBBS text directory"},
        {board.path("bbbs/work/"), "lies inside the BBBS directory"},
        {board.path(""), "holds the BBBS directory"},
        {"/", "is the root directory"},
        {"/root/", "is the home directory \"/root/\""},
    };
    for (const auto& [work, says] : refused) {
        SCOPED_TRACE(work);
        Ran r = kxcfg3(board, {"--set", "welcomeText=Hello", "workDir=" + work});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; nothing saved."), std::string::npos) << r.err;
        EXPECT_EQ(readBytes(board.path("kxcfg3.000")), before);
    }
    Ran ok = kxcfg3(board, {"--set", "workDir=" + board.path("scratch/work/")});
    EXPECT_EQ(ok.code, 0) << ok.err;
    EXPECT_NE(kxcfg3(board, {"--dump"}).out.find("workDir = " + board.path("scratch/work/") + "\n"),
              std::string::npos);
}
