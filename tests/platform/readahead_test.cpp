#include "platform/readahead.h"

#include <gtest/gtest.h>

#include <random>
#include <unistd.h>

#include "platform/lines.h"
#include "support/fixture.h"
#include "support/readfault.h"

namespace {

// Bytes that differ from offset to offset, so that a block put in the wrong place
// shows.
std::string patterned(size_t n, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = char(rng());
    return s;
}

FileHandle openRead(const std::string& path) {
    FileHandle h;
    EXPECT_EQ(fileOpen(path, false, h), FileError::None);
    return h;
}

int64_t positionOf(const FileHandle& h) { return int64_t(::lseek(h.fd(), 0, SEEK_CUR)); }

// Everything the reader gives, in order.
std::string drain(BlockReader& r) {
    std::string all;
    for (std::string_view b; !(b = r.next()).empty();)
        all.append(b);
    return all;
}

constexpr size_t block = 4096;

}  // namespace

// The bytes from the starting position to the end, once each and in order, for
// files of no block, part of one, exactly whole blocks and a cut last block; the
// file is left at its end as reading in turn leaves it.
TEST(BlockReader, GivesEveryByteInOrderFromThePositionToTheEnd) {
    struct Case {
        size_t size, start;
    };
    const Case cases[] = {
        {0, 0},
        {1, 0},
        {block - 1, 0},
        {block * 12, 0},         // whole blocks
        {block * 12 + 1, 0},     // one byte in a last block
        {block * 40 + 123, 77},  // from a position inside the first block
        {block * 9, block * 3},  // from a block's edge
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string bytes = patterned(c.size, unsigned(c.size));
        writeBytes(dir / "f", bytes);
        FileHandle h = openRead(dir / "f");
        ASSERT_TRUE(h.seek(int64_t(c.start)));
        BlockReader r(h, block);
        EXPECT_EQ(drain(r), bytes.substr(c.start)) << c.size << " from " << c.start;
        EXPECT_EQ(r.error(), FileError::None);
        EXPECT_TRUE(r.next().empty()) << "the end stays the end";
        EXPECT_EQ(positionOf(h), int64_t(c.size)) << c.size;
    }
}

// A file that grows while it is read is read on to its new end; one that is cut
// short gives what was read of it, never bytes from anywhere else, and ends.
TEST(BlockReader, AFileThatGrowsOrShrinksWhileReadEndsWhereTheReadsEnd) {
    TempDir dir;
    const std::string bytes = patterned(block * 30 + 500);
    const std::string more = patterned(block * 3 + 7, 9);
    {
        writeBytes(dir / "grow", bytes);
        FileHandle h = openRead(dir / "grow");
        BlockReader r(h, block);
        std::string got(r.next());
        FileHandle w;
        ASSERT_EQ(fileOpen(dir / "grow", true, w), FileError::None);
        ASSERT_TRUE(w.seekEnd());
        ASSERT_TRUE(w.writeAll(more.data(), more.size()));
        got += drain(r);
        EXPECT_EQ(got, bytes + more);
    }
    for (size_t cutTo : {size_t(0), block * 2 + 5, block * 17 + 1, block * 29}) {
        {
            writeBytes(dir / "cut", bytes);
            FileHandle h = openRead(dir / "cut");
            BlockReader r(h, block);
            std::string got(r.next());
            ASSERT_EQ(::truncate((dir / "cut").c_str(), off_t(cutTo)), 0);
            got += drain(r);
            EXPECT_EQ(r.error(), FileError::None);
            // What was read before the cut comes, and only the file's own bytes,
            // from its start.
            EXPECT_GE(got.size(), std::max(cutTo, block)) << cutTo;
            EXPECT_EQ(got, bytes.substr(0, got.size())) << cutTo;
        }
    }
}

TEST(BlockReader, AReadFaultEndsTheBytesAndIsReported) {
    TempDir dir;
    const std::string bytes = patterned(block * 20);
    writeBytes(dir / "f", bytes);
    {
        ReadFaults faults(dir / "f", {0, 0, 0, EIO});
        FileHandle h = openRead(dir / "f");
        BlockReader r(h, block);
        std::string got = drain(r);
        EXPECT_EQ(r.error(), FileError::IoError);
        EXPECT_LT(got.size(), bytes.size());
        EXPECT_EQ(got, bytes.substr(0, got.size()));
    }
}

// Lines as the in-memory reader cuts them, through blocks of every kind of edge: a
// CR-LF cut between its two bytes, a line longer than a block, empty lines, a last
// line without "\n" and one that is a lone "\r".
TEST(ForEachLineAhead, CutsTheLinesAsTheLineReaderDoesAcrossEveryBlockEdge) {
    std::mt19937 rng(11);
    TempDir dir;
    for (int round = 0; round < 40; round++) {
        std::string text;
        const size_t lines = round < 5 ? size_t(round) : 2000 + rng() % 4000;
        for (size_t k = 0; k < lines; k++) {
            size_t len = rng() % 9 == 0 ? rng() % 3000 : rng() % 60;  // some over a block
            std::string line;
            for (size_t i = 0; i < len; i++)
                line += char(" ab\r:01"[rng() % 7]);
            text += line + (rng() % 3 == 0 ? "\r\n" : "\n");
        }
        if (round % 4 == 1)
            text += "last without end";
        if (round % 4 == 2)
            text += "\r";
        writeBytes(dir / "log", text);
        std::vector<std::string> want, got;
        auto into = [](std::vector<std::string>& lines) {
            return [&lines](std::string_view l) {
                lines.emplace_back(l);
                return true;
            };
        };
        FileHandle first = openRead(dir / "log");
        ASSERT_EQ(forEachLine(first, into(want)), FileError::None);
        FileHandle second = openRead(dir / "log");
        ASSERT_EQ(forEachLineAhead(second, into(got), 1024), FileError::None);
        ASSERT_EQ(got, want) << "round " << round << ", " << text.size() << " bytes";
    }
}
