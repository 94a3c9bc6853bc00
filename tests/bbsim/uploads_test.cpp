/*
 * Checks the files bbsim makes up for its demo board against the programs that will handle them.
 * Archives built in memory are written to a temporary directory and unpacked by unzip and lha, and
 * the demo signature is given to clamscan with a file it must find and one it must not. Commands
 * go through one shell helper that gathers their output for the failure messages. Those programs
 * must therefore be installed; only the last test, which looks at the text of the external
 * definitions, runs without them.
 */
#include <gtest/gtest.h>

#include "bbbs/archivers.h"
#include "platform/dirtree.h"
#include "support/fixture.h"
#include "tools/bbsim/bbsim.h"

namespace {

// The result is the wait status from pclose, not an exit code: 0 means a normal exit with 0, other
// values need WEXITSTATUS. -1 means the shell could not be started.
int run(const std::string& cmd, std::string* out = nullptr) {
    FILE* f = popen((cmd + " 2>&1").c_str(), "r");
    if (!f)
        return -1;
    char buf[4096];
    size_t n;
    // Reads to the end even when the caller wants no output, so the command can't block on a full
    // pipe.
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        if (out)
            out->append(buf, n);
    return pclose(f);
}

const std::vector<ZipMember> members = {{"FILE_ID.DIZ", "A demo\r\n"}, {"readme.txt", "hello\n"}};

}  // namespace

TEST(BbsimUploads, MadeArchivesUnpackWithTheRealArchivers) {
    struct Case {
        // The command serves twice: it is run with the file name added, and it must be the
        // beginning of what unpackCommandFor picks from the archive's bytes.
        std::string name, bytes, command;
    };
    const Case cases[] = {{"t.zip", storedZip(members), "unzip -o -qq"},
                          {"t.lzh", storedLzh(members), "lha xf"}};
    for (const Case& c : cases) {
        TempDir d;
        writeBytes(d / c.name, c.bytes);
        std::string out;
        EXPECT_EQ(run("cd '" + d.path() + "' && " + c.command + " " + c.name, &out), 0) << out;
        // lha writes the DOS names of a level-0 header in small letters.
        EXPECT_EQ(readBytes(d / findEntryIgnoringCase(d.path(), "FILE_ID.DIZ")), "A demo\r\n")
            << c.name;
        EXPECT_EQ(readBytes(d / "readme.txt"), "hello\n") << c.name;
        // ...and the demo board's archiver definitions know them.
        EXPECT_EQ(unpackCommandFor(demoArchivers(), c.bytes).substr(0, c.command.size()),
                  c.command);
    }
}

TEST(BbsimUploads, TheDemoSignatureFindsTheTestFileAndNothingElse) {
    TempDir d;
    writeBytes(d / "sig.ndb", demoSignatures());
    writeBytes(d / "eicar.com", eicarTestText());
    writeBytes(d / "clean.txt", "clean\n");
    EXPECT_EQ(eicarTestText().size(), 68u);
    std::string out;
    // "/" binds tighter than "+", so each path is joined before the quotes go round it. With -d
    // clamscan loads just this signature file, so no other signature can cause a hit.
    int rc =
        run("clamscan --no-summary -d '" + d / "sig.ndb" + "' '" + d / "clean.txt" + "'", &out);
    EXPECT_EQ(WEXITSTATUS(rc), 0) << out;
    rc = run("clamscan --no-summary -d '" + d / "sig.ndb" + "' '" + d / "eicar.com" + "'", &out);
    // clamscan exits with 1 when it finds something and with 0 when it does not.
    EXPECT_EQ(WEXITSTATUS(rc), 1) << out;
    EXPECT_NE(out.find("Kestrix.Test.EICAR"), std::string::npos) << out;
}

TEST(BbsimUploads, TheDemoExternalFileMapsClamscansExitCodes) {
    std::string kx = demoExternalConfig("/b/clamav/kestrix.ndb");
    EXPECT_NE(
        kx.find(
            "[upscan.cmd]\r\nclamscan --no-summary --alert-encrypted=yes -r -d /b/clamav/kestrix.ndb .\r\n"),
        std::string::npos);
    // The first number is clamscan's exit code, the second the result it is mapped to. The codes
    // cross over: 1, a virus, becomes 2, and 2, clamscan's code for an error, becomes 1.
    EXPECT_NE(kx.find("0       0          No viruses were found.\r\n"), std::string::npos);
    EXPECT_NE(kx.find("1       2          Virus found.\r\n"), std::string::npos);
    EXPECT_NE(kx.find("\r\n2       1  "), std::string::npos);
}
