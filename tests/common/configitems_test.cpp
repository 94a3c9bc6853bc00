#include "common/configitems.h"

#include <gtest/gtest.h>

#include <set>

#include "common/configrecord.h"

namespace {

// The editor's screens and the loader find fields through the table, so a row that
// shares a tag or names no field of its kind would lose a setting silently.
TEST(ConfigItems, EveryTagOnceWithTheFieldOfItsKind) {
    std::set<int> tags;
    for (const ConfigItem& item : configItems()) {
        SCOPED_TRACE(item.tag);
        EXPECT_TRUE(tags.insert(item.tag).second);
        EXPECT_EQ(findConfigItem(item.tag), &item);
        EXPECT_EQ(static_cast<bool>(item.text), item.kind == ConfigKind::Text);
        EXPECT_EQ(static_cast<bool>(item.number),
                  item.kind == ConfigKind::Word16 || item.kind == ConfigKind::Word24);
        EXPECT_EQ(static_cast<bool>(item.flag), item.kind == ConfigKind::Flag);
        EXPECT_EQ(item.width > 0, item.kind == ConfigKind::Text);
    }
    EXPECT_EQ(findConfigItem(999), nullptr);
}

// Each row reaches its own field: writing every row's value and reading them back
// finds no two rows sharing storage.
TEST(ConfigItems, RowsReachDistinctFields) {
    Config record{};
    for (const ConfigItem& item : configItems()) {
        const std::string mark =
            item.kind == ConfigKind::Text ? "t" + std::to_string(item.tag) : std::string(1, '\x01');
        if (item.kind == ConfigKind::Word16 || item.kind == ConfigKind::Word24)
            item.number(record) = item.tag;
        else
            decodeConfigItem(item, record, mark);
    }
    for (const ConfigItem& item : configItems()) {
        SCOPED_TRACE(item.tag);
        if (item.kind == ConfigKind::Text)
            EXPECT_EQ(item.text(record), ("t" + std::to_string(item.tag)).substr(0, item.width));
        else if (item.kind == ConfigKind::Flag)
            EXPECT_TRUE(item.flag(record));
        else
            EXPECT_EQ(item.number(record), item.tag);
    }
}

TEST(ConfigItems, CodecWrapsNumbersAndCutsTexts) {
    Config record{};
    const ConfigItem& node = *findConfigItem(10);
    node.number(record) = 70000;
    EXPECT_EQ(encodeConfigItem(node, record), std::string("\x70\x11", 2));
    const ConfigItem& nick = *findConfigItem(3);
    decodeConfigItem(nick, record, "A-very-long-nick");
    EXPECT_EQ(record.robotNick, "A-very-lon");
    const ConfigItem& month = *findConfigItem(32);
    setConfigItemDefault(month, record, "/start");
    decodeConfigItem(month, record, "");
    EXPECT_EQ(record.dateNames[1], "Jan");  // an empty date name keeps its default
    setConfigItemDefault(*findConfigItem(1), record, "/start");
    EXPECT_EQ(record.workDir, "/start/work/");
}

// The names are what scripts set and read: each once, no blank or "=" that would
// break "name = value", and found again by name.
TEST(ConfigItems, EveryItemHasItsOwnNameThatFindsIt) {
    std::set<std::string> seen;
    for (const ConfigItem& item : configItems()) {
        EXPECT_FALSE(item.name.empty()) << item.tag;
        EXPECT_EQ(item.name.find_first_of(" ="), std::string::npos) << item.name;
        EXPECT_TRUE(seen.insert(item.name).second) << "twice: " << item.name;
        EXPECT_EQ(findConfigItemByName(item.name), &item) << item.name;
    }
    EXPECT_EQ(findConfigItemByName("nosuch"), nullptr);
    EXPECT_EQ(findConfigItemByName("dateNames.may.short")->tag, 40);
    EXPECT_EQ(findConfigItemByName("dateNames.sat.long")->tag, 69);
    EXPECT_EQ(findConfigItemByName("commandEnabled.>")->tag, 70);
    EXPECT_EQ(findConfigItemByName("commandEnabled.yell")->tag, 101);
    EXPECT_EQ(findConfigItemByName("ratioText.1")->tag, 5);
}

}  // namespace
