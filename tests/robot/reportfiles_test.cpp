// The information reports only read BBBS's files and the topic list: every read of
// them goes through a descriptor opened read-only.
#include <fcntl.h>

#include <map>

#include "bbbs/areas.h"
#include "bbbs/tagged.h"
#include "bbbs/user.h"
#include "common/boardpaths.h"
#include "common/startdir.h"
#include "robot/reportboard.h"
#include "support/readfault.h"

namespace {

class ReportFiles : public ReportBoard {
protected:
    std::string savedStart;
    // Modes are ORed per path, so one read through a writable descriptor still shows after later
    // read-only ones.
    std::map<std::string, int> accessModes;  // path -> O_ACCMODE of the reads

    void SetUp() override {
        ReportBoard::SetUp();
        cfg.bbbsDir = dir.path();
        savedStart = startDirectory();
        setStartDirectory(dir.path());
        UserRecord ann;
        ann.name = "ANN LEE";
        ann.birthDate = "24.12.75";
        // A default record goes first, so Ann is the second entry, and her counterpart in
        // areausr4.dat is the second one there too.
        writeBytes(dir / "bbbsuser.dat", recordBytes(UserRecord{}, encodeUserRecord) +
                                             recordBytes(ann, encodeUserRecord));
        writeBytes(dir / "areacfg4.dat", encodeAreaConfig({"Local chat"}));
        writeBytes(dir / "areausr4.dat",
                   recordBytes(0, encodeUserAreaRecord) + recordBytes(2, encodeUserAreaRecord));
        writeBytes(dir / messageFileName(0),
                   recordBytes({}, encodeMessageHeader) +
                       recordBytes({7, packDate(2024, 3, 9)}, encodeMessageHeader));
        writeBytes(dir / "node3.log", "240309 10:00 Login: ANN LEE\r\n240309 10:30 Logout\r\n");
        std::string item;
        WriteConfigItem(item, 8, dir / "node3.log");
        writeBytes(boardPaths().nodeConfig(3), item);
        writeBytes(dir / "listbase.kx", ":bbs\r\nKestrix BBS\r\n");
        // fcntl asks the open descriptor itself, so the mode recorded is the one the file was
        // really opened with.
        filesSetReadHook([this](int fd) {
            accessModes[pathOfDescriptor(fd)] |= fcntl(fd, F_GETFL) & O_ACCMODE;
            return 0;
        });
    }
    // The hook captures this fixture, so it is removed before the fixture goes away.
    void TearDown() override {
        filesSetReadHook({});
        setStartDirectory(savedStart);
        ReportBoard::TearDown();
    }
};

TEST_F(ReportFiles, EveryReportReadsThroughReadOnlyDescriptors) {
    for (const char* command : {"busyhour", "mstat", "age", "horo", "list bbs"})
        from(3, command);
    // Without any reply the commands would have done nothing worth checking.
    ASSERT_FALSE(textsTo(3).empty());
    for (const char* name : {"bbbsuser.dat", "areacfg4.dat", "areausr4.dat", "00000000.dat",
                             "node3.log", "listbase.kx"}) {
        char real[4096];
        // The hook's paths come from descriptors, so symbolic links in the temporary path are
        // resolved before the lookup.
        std::string path = realpath((dir / name).c_str(), real) ? real : dir / name;
        // The count check must come first: operator[] would insert 0 for an unread file, and 0
        // equals O_RDONLY on Linux.
        ASSERT_TRUE(accessModes.count(path)) << name << " was not read";
        EXPECT_EQ(accessModes[path], O_RDONLY) << name;
    }
}

}  // namespace
