/*
 * Checks the tagged item format from both sides: the writer's bytes are compared with a literal,
 * and the same literal is fed to the reader. An item is a 16-bit tag with its low byte first, a
 * length byte, and the value with a trailing 0x00 that the length counts. The reader hands each
 * whole item to a callback and returns a result telling whether the bytes were sound, how many
 * items came and where damage began. The file reader adds file errors to that result, so damage
 * and a missing file are told apart.
 */
#include "bbbs/tagged.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/fixture.h"

using namespace std::string_literals;

namespace {

using Items = std::vector<std::pair<int, std::string>>;

struct Collected {
    Items items;
    TaggedResult result;
};

Collected parse(const std::string& bytes, ValueRule rule = ValueRule::DropLast) {
    Collected c;
    // The callback fills c.items while the call runs, so items delivered ahead of damage are still
    // there when the result says not ok.
    c.result = ParseTaggedItems(
        bytes, [&](int tag, const std::string& v) { c.items.emplace_back(tag, v); }, rule);
    return c;
}

// tag 10 = 4464 (16-bit), tag 473 = "abc", tag 12 = 1000000 (24-bit).
const std::string threeItems = "\x0a\x00\x03\x70\x11\x00"s
                               "\xd9\x01\x04"
                               "abc\x00"s
                               "\x0c\x00\x04\x40\x42\x0f\x00"s;

TEST(TaggedTest, ReadsItemsInFileOrder) {
    Collected c = parse(threeItems);
    ASSERT_TRUE(c.result.ok);
    EXPECT_EQ(c.result.badOffset, -1);
    EXPECT_EQ(c.result.items, 3);
    Items want = {{10, "\x70\x11"s}, {473, "abc"}, {12, "\x40\x42\x0f"s}};
    EXPECT_EQ(c.items, want);
    // 0x1170 is 4464: the byte 0x70 comes first, then 0x11 counts 256 times.
    EXPECT_EQ(DecodeWord16(c.items[0].second), 4464);
    EXPECT_EQ(DecodeWord24(c.items[2].second), 1000000);
}

TEST(TaggedTest, WriterProducesLiteralBytes) {
    std::string out;
    WriteConfigItem(out, 10, EncodeWord16(70000));  // wraps to 4464
    WriteConfigItem(out, 473, "abc");
    WriteConfigItem(out, 12, EncodeWord24(1000000));
    EXPECT_EQ(out, threeItems);

    std::string flags;
    WriteConfigItem(flags, 15, EncodeFlag(true));
    WriteConfigItem(flags, 16, EncodeFlag(false));
    WriteConfigItem(flags, 8, "");  // an empty value leaves no item
    // Each flag takes five bytes: 0f 00 is tag 15, 02 counts the value and its closing zero, then
    // 01 and 00. The s suffix is needed, as a plain literal would end at its first zero byte.
    EXPECT_EQ(flags, "\x0f\x00\x02\x01\x00\x10\x00\x02\x00\x00"s);
}

TEST(TaggedTest, EncodingsWrapAndDecodingsFillMissingBytes) {
    EXPECT_EQ(EncodeWord16(70000), "\x70\x11"s);
    EXPECT_EQ(EncodeWord16(65535), "\xff\xff"s);
    EXPECT_EQ(EncodeWord16(-1), "\xff\xff"s);
    // 16777216 is 2 to the 24th, so the wrap leaves 5.
    EXPECT_EQ(EncodeWord24(16777216 + 5), "\x05\x00\x00"s);
    EXPECT_EQ(EncodeWord24(2000), "\xd0\x07\x00"s);

    EXPECT_EQ(DecodeWord16("\x07"s), 7);  // one byte: high byte 0
    EXPECT_EQ(DecodeWord16(""), 0);
    EXPECT_EQ(DecodeWord16("\xff\xff\x7f"s), 65535);  // a third byte is not part of it
    EXPECT_EQ(DecodeWord24("\xff\xff\xff"s), 16777215);
    EXPECT_EQ(DecodeWord24("\x10\x27"s), 10000);
    EXPECT_TRUE(DecodeFlag("\x02"s));
    EXPECT_FALSE(DecodeFlag("\x00"s));
    EXPECT_FALSE(DecodeFlag(""));
}

TEST(TaggedTest, OverlongValueIsCutTo254AndReadsBack) {
    std::string out;
    WriteConfigItem(out, 3, std::string(300, 'x'));
    ASSERT_EQ(out.size(), 3u + 254u + 1u);
    // 254 value bytes and the closing zero make 255, the most one length byte can tell. Without
    // the cast, 0xff would compare as -1 where char is signed.
    EXPECT_EQ(static_cast<uint8_t>(out[2]), 255);
    Collected c = parse(out);
    ASSERT_TRUE(c.result.ok);
    ASSERT_EQ(c.items.size(), 1u);
    EXPECT_EQ(c.items[0].second, std::string(254, 'x'));
}

TEST(TaggedTest, LengthByteOneKeepsItsByteOnlyUnderTheBbbsRule) {
    // BBBS writes a flag as tag 93, length 1 and the byte, with no trailing 0x00.
    const std::string bytes = "\x5d\x00\x01\x01"s
                              "\x24\x00\x02\x05\x00"s
                              "\x07\x00\x00"s;
    Collected bbbsRule = parse(bytes, ValueRule::KeepSingle);
    Collected cfgRule = parse(bytes, ValueRule::DropLast);
    ASSERT_TRUE(bbbsRule.result.ok);
    ASSERT_TRUE(cfgRule.result.ok);
    // Length 2 gives one value byte under both rules, and length 0 gives an empty value instead of
    // counting below zero. The rules part at length 1.
    Items wantBbbs = {{93, "\x01"s}, {36, "\x05"s}, {7, ""}};
    Items wantCfg = {{93, ""}, {36, "\x05"s}, {7, ""}};
    EXPECT_EQ(bbbsRule.items, wantBbbs);
    EXPECT_EQ(cfgRule.items, wantCfg);
}

// Every cut inside an item reports that item's offset and delivers only the whole
// items before it; a cut at an item boundary is a shorter, sound file.
TEST(TaggedTest, TruncationAtEveryOffsetIsReportedWhereTheItemStarts) {
    const long starts[] = {0, 6, 13};
    const size_t ends[] = {6, 13, threeItems.size()};
    // A cut at 0 is left out, since an empty file is sound and has no damaged item to name.
    for (size_t cut = 1; cut < threeItems.size(); cut++) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Collected c = parse(threeItems.substr(0, cut));
        size_t whole = 0;
        // Cut 10 lies past the end at 6 but before 13, so one item is whole and the damage is at
        // starts[1], 6. As cut stays below the full size, whole is at most 2 and starts[whole]
        // exists.
        while (whole < 3 && ends[whole] <= cut)
            whole++;
        EXPECT_EQ(c.items.size(), whole);
        bool atBoundary = whole > 0 && ends[whole - 1] == cut;
        EXPECT_EQ(c.result.ok, atBoundary);
        EXPECT_EQ(c.result.badOffset, atBoundary ? -1 : starts[whole]);
    }
}

TEST(TaggedTest, LengthBeyondTheEndIsDamageNotARead) {
    // A length of 200 with five bytes left; the reader must not go past the end.
    Collected c = parse("\x0a\x00\x03\x01\x00\x00"s
                        "\x03\x00\xc8"
                        "abcde"s);
    EXPECT_FALSE(c.result.ok);
    // Damage inside the bytes is no file error: ok is false while error stays None.
    EXPECT_EQ(c.result.error, FileError::None);
    EXPECT_EQ(c.result.badOffset, 6);
    EXPECT_EQ(c.items.size(), 1u);
}

TEST(TaggedTest, FileReaderReportsDamageOffsetAndMissingFile) {
    TempDir dir;
    const std::string path = dir / "kxcfg3.000";
    // Ten bytes hold the first item, six bytes long, and four bytes of the item that starts at 6.
    writeBytes(path, threeItems.substr(0, 10));
    Items seen;
    TaggedResult r =
        ReadTaggedItems(path, [&](int tag, const std::string& v) { seen.emplace_back(tag, v); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.badOffset, 6);
    EXPECT_EQ(r.error, FileError::None);
    EXPECT_EQ(seen.size(), 1u);

    writeBytes(path, "");
    r = ReadTaggedItems(path, [](int, const std::string&) { ADD_FAILURE(); });
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.items, 0);

    r = ReadTaggedItems(dir / "missing", [](int, const std::string&) { ADD_FAILURE(); });
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, FileError::NotFound);
    // No offset is given when the file could not be opened, so badOffset of -1 alone does not mean
    // that the read went well.
    EXPECT_EQ(r.badOffset, -1);
}

}  // namespace
