/*
 * Builds the layout of each configuration screen as data: the box text, the menu entries or the
 * editable fields. BoxText assembles the frame lines in code page 437, and one function per screen
 * adds positions, lengths and item tags. allScreens puts the screens in a fixed order, and
 * screenSpec and itemCount look them up by that number. Positions count from the terminal's edge
 * and not from the box, so a box that moves, or a line added to it, needs its fields, entries and
 * painted area changed by hand as well.
 */
#include "kxcfg3/layout.h"

#include <array>
#include <cstdio>

#include "common/config.h"
#include "common/convert.h"
#include "platform/asciitext.h"
#include "platform/cp437.h"

namespace {

// Collects the lines of one frame, all as wide as its top line. The adding methods return the
// object itself, so calls can be chained in the order the rows appear. Only blank and bottom work
// from the width; line takes its text as it is, so a text of another length would put the right
// border out of line.
struct BoxText {
    std::vector<std::string> lines;
    int width = 0;

    // The width is taken after the conversion because code page 437 has one byte per character, so
    // bytes equal columns. The main menu's top line is 55 bytes in UTF-8 but 27 after it, which
    // gives blank rows of 25 spaces between the borders.
    explicit BoxText(const char* top) : width(static_cast<int>(utf8ToCp437(top).size())) {
        lines.push_back(utf8ToCp437(top));
    }
    BoxText& line(const char* text) {
        lines.push_back(utf8ToCp437(text));
        return *this;
    }
    // Needs a top line of at least two characters: width - 2 is cast to an unsigned size, and a
    // negative number would turn into a huge one.
    BoxText& blank(int count = 1) {
        for (int i = 0; i < count; i++)
            lines.push_back(utf8ToCp437("║") + std::string(static_cast<size_t>(width - 2), ' ') +
                            utf8ToCp437("║"));
        return *this;
    }
    // Closes the frame and so comes last in a chain. The lines are then copied out of the
    // temporary BoxText before the statement ends and the temporary goes away.
    BoxText& bottom() {
        std::string b = utf8ToCp437("╚");
        for (int i = 0; i < width - 2; i++)
            b += utf8ToCp437("═");
        lines.push_back(b + utf8ToCp437("╝"));
        return *this;
    }
};

// The kind stands last here, though first in FieldSpec, so that plain text fields can leave it
// out. The width is the room on the screen and maxLen the longest value: with 30 and 255 a path
// can be much longer than the part that fits.
FieldSpec text(int col, int row, int width, int maxLen, CharSet set, int tag,
               FieldKind kind = FieldKind::Text) {
    return {kind, col, row, width, maxLen, set, tag, ""};
}

// A toggle has no text to edit, so width and maximum length are 0; its column is that of the "["
// in the box text, and it carries its own label.
FieldSpec toggle(int col, int row, int tag, const std::string& label) {
    return {FieldKind::Toggle, col, row, 0, 0, CharSet::Toggle, tag, label};
}

ScreenSpec mainMenuSpec() {
    ScreenSpec s;
    // The top border is row 7 and the blank line row 8, so the first menu text falls on row 9. The
    // borders are in columns 26 and 52.
    s.col = 26, s.row = 7, s.shadowFrom = 2;
    s.lines = BoxText("╔══════[ Main Menu ]══════╗")
                  .blank()
                  .line("║  General options        ║")
                  .line("║  General toggles        ║")
                  .line("║  Commands               ║")
                  .line("║  Node options           ║")
                  .line("║  Nodemessage options    ║")
                  .line("║  Advanced options       ║")
                  .line("║  Last Callers           ║")
                  .line("║  SMS options            ║")
                  .blank()
                  .line("║  Exit, don't save       ║")
                  .line("║  Exit and save          ║")
                  .blank()
                  .bottom()
                  .lines;
    // The two empty texts keep the entries in step with allScreens: entry i belongs to screen i +
    // 1. SMS options is entry 9 and screen 10; without the gaps it would be entry 7, and the
    // places 8 and 9 belong to the two screens under Last Callers.
    const std::array<const char*, 12> texts = {" General options",
                                               " General toggles",
                                               " Commands",
                                               " Node options",
                                               " Nodemessage options",
                                               " Advanced options",
                                               " Last Callers",
                                               "",
                                               "",
                                               " SMS options",
                                               " Exit, don't save",
                                               " Exit and save"};
    // Row 0 goes with the empty texts, which have no line in the box. Row 17 is skipped because
    // the box has a blank line before the two exits.
    const std::array<int, 12> rows = {9, 10, 11, 12, 13, 14, 15, 0, 0, 16, 18, 19};
    // Column 28 holds the blank that starts each text, so the words land on column 29, exactly
    // over those in the box. The width of 23 reaches column 50, one short of the blank before the
    // right border.
    for (size_t i = 0; i < texts.size(); i++)
        s.entries.push_back({texts[i], 28, rows[i], 23});
    return s;
}

ScreenSpec generalOptions() {
    ScreenSpec s;
    s.col = 15, s.row = 9;
    s.lines = BoxText("╔═══════════════[ General  Options ]═══════════════╗")
                  .blank()
                  .line("║  BBBS directory:                                 ║")
                  .blank()
                  .line("║  Work directory:                                 ║")
                  .line("║ Virus directory:                                 ║")
                  .line("║        Log file:                                 ║")
                  .blank()
                  .bottom()
                  .lines;
    // The fields follow the rows of the box and not the order of their tags, so tag 21 stands
    // between 1 and 2. Column 34 is one blank after the colons: the labels end in column 32.
    s.fields = {text(34, 11, 30, 255, CharSet::Path, 0), text(34, 13, 30, 255, CharSet::Path, 1),
                text(34, 14, 30, 255, CharSet::Path, 21), text(34, 15, 30, 255, CharSet::Path, 2)};
    return s;
}

// The expert form has one more row, and the box, the painted area and the field list must all
// agree on it.
ScreenSpec generalToggles(bool expert) {
    ScreenSpec s;
    s.col = 21, s.row = 7;
    BoxText box("╔════════[ General Toggles ]════════╗");
    box.blank(2)
        .line("║  [ ] Update BBBS fullmoon status  ║")
        .line("║  [ ] Hide local users             ║")
        .line("║  [ ] Show yell tune to users      ║")
        .line("║  [ ] Use ANSI instead of nodemsg  ║")
        .line("║  [ ] Enable robot-mode            ║")
        .line("║  [ ] Simulate nodes with LEDs     ║")
        .line("║  [ ] Emulate BBBS yell \"bug\"      ║");
    if (expert)
        box.line("║  [ ] Non-standard descriptions    ║");
    s.lines = box.blank(2).bottom().lines;
    // The area starts one row above the first toggle and ends one row below the last: rows 9 to 18
    // when the eighth toggle is on row 17, otherwise 9 to 17.
    s.paint = {23, 9, 33, expert ? 18 : 17};
    const std::array<const char*, 8> labels = {
        "Update BBBS fullmoon status", "Hide local users",         "Show yell tune to users",
        "Use ANSI instead of nodemsg", "Enable robot-mode",        "Simulate nodes with LEDs",
        "Emulate BBBS yell \"bug\"",   "Non-standard descriptions"};
    // Tag i belongs to label i. The expert toggle has the lower tag 22 but stands last, so leaving
    // it out does not shift the other rows.
    const std::array<int, 8> tags = {15, 16, 17, 18, 19, 20, 23, 22};
    for (size_t i = 0; i < (expert ? 8u : 7u); i++)
        s.fields.push_back(toggle(24, 10 + static_cast<int>(i), tags[i], labels[i]));
    return s;
}

// Formats first and converts afterwards, so the padding must count bytes of plain ASCII words. A
// word longer than its %-10s is not cut and would push the border to the right; snprintf cuts the
// whole line at 127 bytes, and the command grid needs 60.
std::string gridLine(const char* format, const std::string& a, const std::string& b,
                     const std::string& c) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, a.c_str(), b.c_str(), c.c_str());
    return utf8ToCp437(buf);
}

ScreenSpec commands() {
    ScreenSpec s;
    s.col = 10, s.row = 7;
    BoxText box("╔═════════════════════[ Commands ]═════════════════════╗");
    box.blank(2);
    auto word = [](size_t k) { return lowerAscii(commandWords[k]); };
    // Ten full rows take words 0 to 29. The lines go straight into box.lines because gridLine has
    // already converted them; line() would convert them a second time.
    for (size_t line = 0; line < 10; line++)
        box.lines.push_back(gridLine("║  [ ] %-10s    [ ] %-10s    [ ] %-10s  ║", word(3 * line),
                                     word(3 * line + 1), word(3 * line + 2)));
    // Words 30 and 31 are left for the eleventh row. Its third cell has blanks in place of "[ ]"
    // and an empty word, which keeps the row 56 columns wide like the others.
    box.lines.push_back(
        gridLine("║  [ ] %-10s    [ ] %-10s        %-10s  ║", word(30), word(31), ""));
    s.lines = box.blank(2).bottom().lines;
    s.paint = {12, 9, 52, 21};
    // k counts from 1, so the tags run from 70 to 101, three to a row and 18 columns apart (4 for
    // the box, 10 for the word, 4 between). For k = 5 this gives column 31, row 11, tag 74 and
    // word 4; k = 32 ends on row 20, the short last row.
    for (int k = 1; k <= 32; k++)
        s.fields.push_back(toggle(13 + 18 * ((k - 1) % 3), 10 + (k - 1) / 3, 69 + k,
                                  word(static_cast<size_t>(k - 1))));
    return s;
}

ScreenSpec nodeOptions() {
    ScreenSpec s;
    s.col = 16, s.row = 10;
    s.lines = BoxText("╔════════════════[ Node Options ]═══════════════╗")
                  .blank()
                  .line("║       Ambro's node:                           ║")
                  .line("║      Ambro's speed:                           ║")
                  .line("║       Ambro's nick:                           ║")
                  .line("║  Ambro's real name:                           ║")
                  .blank()
                  .bottom()
                  .lines;
    // The real name shows 24 columns but can be 29 characters long. The speed has one column more
    // than its five digits.
    s.fields = {text(38, 12, 4, 4, CharSet::Digits, 10, FieldKind::Number),
                text(38, 13, 6, 5, CharSet::Digits, 11, FieldKind::Number),
                text(38, 14, 10, 10, CharSet::Text, 3), text(38, 15, 24, 29, CharSet::Text, 4)};
    return s;
}

ScreenSpec nodemessageOptions() {
    ScreenSpec s;
    s.col = 16, s.row = 10;
    s.lines = BoxText("╔═════════════[ Nodemessage Options ]═════════════╗")
                  .blank()
                  .line("║       Ratioreq:                                 ║")
                  .blank(2)
                  .line("║   Welcome text:                                 ║")
                  .blank()
                  .bottom()
                  .lines;
    // Tags 5, 6 and 7 are three lines under the one label "Ratioreq:", which is why the box has
    // two blank rows after it; the welcome text is on row 15.
    s.fields = {text(34, 12, 30, 255, CharSet::Text, 5), text(34, 13, 30, 255, CharSet::Text, 6),
                text(34, 14, 30, 255, CharSet::Text, 7), text(34, 15, 30, 255, CharSet::Text, 8)};
    return s;
}

ScreenSpec advancedOptions() {
    ScreenSpec s;
    s.col = 19, s.row = 10;
    s.lines = BoxText("╔════════════[ Advanced Options ]══════════╗")
                  .blank()
                  .line("║ Keyboard poll rate, normal mode:      ms ║")
                  .line("║   Keyboard poll rate, idle mode:      ms ║")
                  .line("║           Nodemessage poll rate:      ms ║")
                  .line("║   Def. yell:                             ║")
                  .blank()
                  .bottom()
                  .lines;
    // The five columns from 54 end at 58, directly before the "ms" in the box, so a wider number
    // field would run over it. The melody starts further left and shows 25 of at most 128
    // characters.
    s.fields = {text(54, 12, 5, 5, CharSet::Digits, 13, FieldKind::Number),
                text(54, 13, 5, 5, CharSet::Digits, 14, FieldKind::Number),
                text(54, 14, 5, 5, CharSet::Digits, 12, FieldKind::Number),
                text(34, 15, 25, 128, CharSet::Melody, 9, FieldKind::Melody)};
    return s;
}

ScreenSpec lastCallersMenuSpec() {
    ScreenSpec s;
    s.col = 38, s.row = 16;
    s.lines = BoxText("╔══[ Last Callers ]══╗")
                  .blank()
                  .line("║  General options   ║")
                  .line("║  Name definitions  ║")
                  .blank()
                  .bottom()
                  .lines;
    // Entries 0 and 1 belong to the screens at places 8 and 9 in allScreens, directly after this
    // menu at 7.
    s.entries = {{" General options", 40, 18, 18}, {" Name definitions", 40, 19, 18}};
    return s;
}

ScreenSpec lastCallersGeneral() {
    ScreenSpec s;
    s.col = 8, s.row = 10;
    s.lines = BoxText("╔═══════════════[ Last Callers: General options ]════════════════╗")
                  .blank(2)
                  .line("║ Bulletin file:                        [ ] Enable Last Callers  ║")
                  .line("║  Old bulletin:                        [ ] Automatic reset      ║")
                  .line("║  Show to node:                                                 ║")
                  .blank(2)
                  .bottom()
                  .lines;
    // The painted area starts at column 47, one before the toggles, and so stays clear of the text
    // fields, which end at column 44.
    s.paint = {47, 12, 25, 15};
    s.fields = {text(25, 13, 20, 255, CharSet::Path, 29), text(25, 14, 20, 255, CharSet::Path, 473),
                text(25, 15, 5, 10, CharSet::Digits, 30, FieldKind::CountText),
                toggle(48, 13, 28, "Enable last callers"), toggle(48, 14, 31, "Automatic reset")};
    return s;
}

ScreenSpec nameDefinitions() {
    ScreenSpec s;
    s.col = 3, s.row = 5;
    s.lines =
        BoxText("╔═══════════════════[ Last Callers: Name definitions ]═══════════════════╗")
            .blank()
            .line("║            Short  Long                         Short  Long             ║")
            .line("║   January:                             Sunday:                         ║")
            .line("║  February:                             Monday:                         ║")
            .line("║     March:                            Tuesday:                         ║")
            .line("║     April:                          Wednesday:                         ║")
            .line("║       May:                           Thursday:                         ║")
            .line("║      June:                             Friday:                         ║")
            .line("║      July:                           Saturday:                         ║")
            .line("║    August:                                                             ║")
            .line("║ September:                                                             ║")
            .line("║   October:                                                             ║")
            .line("║  November:                                                             ║")
            .line("║  December:                                                             ║")
            .blank()
            .bottom()
            .lines;
    // Item i edits date name i: months first (short, long), then the weekdays.
    for (int i = 1; i <= 38; i++) {
        // Items 1 to 24 are the month names and 25 to 38 the weekday names; n starts again at 1
        // for the weekdays, so both halves share the arithmetic below.
        const bool weekday = i > 24;
        const int n = weekday ? i - 24 : i;
        // Two items share a row, and the division rounds down: n = 1 and 2 give row 8, n = 3 and 4
        // row 9, and n = 24 row 19 for December.
        const int row = 7 + (n + 1) / 2;
        const bool shortName = n % 2 == 1;
        // The long name stands 7 columns after the short one, under its heading. Item 38 has n =
        // 14, which is even, so it is Saturday's long name at column 59, row 14.
        const int col = (weekday ? 52 : 16) + (shortName ? 0 : 7);
        // The tags run from 32 to 69, directly below those of the commands, so one more name here
        // would collide with tag 70.
        s.fields.push_back(
            text(col, row, shortName ? 4 : 15, shortName ? 3 : 15, CharSet::Text, 31 + i));
    }
    return s;
}

ScreenSpec smsOptions() {
    ScreenSpec s;
    s.col = 8, s.row = 10;
    // The digits in the box stand where the fields start, and each run is one shorter than its
    // field's width (10 in 11, 5 in 6, 15 in 16). A field drawn at its full width covers them; a
    // narrower one could leave some in view.
    s.lines = BoxText("╔══════════════════════════[ SMS options ]══════════════════════════╗")
                  .blank()
                  .line("║ SMS Service Centre: 1234567890                                    ║")
                  .line("║     Default sender: 1234567890        [ ] Allow select sender     ║")
                  .line("║   Cost per message: 12345             [ ] Adjust clock with SMSC  ║")
                  .line("║             Origin: 123456789012345                               ║")
                  .blank()
                  .bottom()
                  .lines;
    s.paint = {47, 12, 28, 15};
    s.fields = {text(30, 12, 11, 20, CharSet::Digits, 24),
                text(30, 13, 11, 20, CharSet::Digits, 25),
                text(30, 14, 6, 5, CharSet::Digits, 26, FieldKind::CountText),
                text(30, 15, 16, 15, CharSet::Origin, 470),
                toggle(48, 13, 27, "Allow select sender"),
                toggle(48, 14, 474, "Adjust clock with SMSC")};
    return s;
}

// The place in this list is the screen number, so the order must match the screen constants and
// the menu entries. Both sets are built at the first call and kept until the program ends, so
// references to them stay valid; they differ only in the general toggles.
const std::vector<ScreenSpec>& allScreens(bool expert) {
    static const auto build = [](bool ex) {
        return std::vector<ScreenSpec>{
            mainMenuSpec(),       generalOptions(),     generalToggles(ex), commands(),
            nodeOptions(),        nodemessageOptions(), advancedOptions(),  lastCallersMenuSpec(),
            lastCallersGeneral(), nameDefinitions(),    smsOptions()};
    };
    static const std::vector<ScreenSpec> plain = build(false), withExpert = build(true);
    return expert ? withExpert : plain;
}

}  // namespace

// A number outside 0 to 10 makes at() throw std::out_of_range; a negative one does too, since the
// cast makes it very large.
const ScreenSpec& screenSpec(int screen, bool expert) {
    return allScreens(expert).at(static_cast<size_t>(screen));
}

// The main menu counts 12 with its two empty entries, so code that steps through the items has to
// pass over those itself. The general toggles count 8 or 7, depending on expert.
int itemCount(int screen, bool expert) {
    const ScreenSpec& s = screenSpec(screen, expert);
    return static_cast<int>(isMenu(screen) ? s.entries.size() : s.fields.size());
}

// itemCount relies on this to choose between entries and fields: a new menu not named here would
// be counted by its fields and come out as 0.
bool isMenu(int screen) { return screen == mainMenu || screen == lastCallersMenu; }
