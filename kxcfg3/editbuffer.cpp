/*
 * Holds one entry per field between loading the configuration and storing it. Load and store walk
 * the fields through the same forEachField, so both reach the same entries. LoadEditBuffer has to
 * run first: storing an unfilled buffer would empty the texts and reset the numbers to their
 * defaults.
 */
#include "kxcfg3/editbuffer.h"

#include <array>

#include "kxcfg3/fielditems.h"
#include "kxcfg3/layout.h"

namespace {

constexpr int logFileTag = 2;
constexpr const char* noLog = "NUL";

// Items count from 1, so slot 0 stays unused and a screen has room for 38 fields; at() throws
// beyond that.
std::array<std::array<EditEntry, 39>, screenCount> buffer;

// Every field, the expert-only toggle too: what is not offered is kept as loaded.
template <class Fn> void forEachField(Fn fn) {
    for (int s = 1; s < screenCount; s++) {
        if (isMenu(s))
            continue;
        const ScreenSpec& spec = screenSpec(s, true);
        for (size_t i = 0; i < spec.fields.size(); i++)
            fn(spec.fields[i], editEntry(s, static_cast<int>(i) + 1));
    }
}

}  // namespace

EditEntry& editEntry(int screen, int item) {
    return buffer.at(static_cast<size_t>(screen)).at(static_cast<size_t>(item));
}

void LoadEditBuffer() {
    forEachField([](const FieldSpec& f, EditEntry& e) {
        if (f.kind == FieldKind::Toggle) {
            e.on = itemFlag(cfg, f.tag);
            return;
        }
        e.text = itemText(cfg, f.tag);
        if (f.tag == logFileTag && e.text == noLog)
            e.text.clear();
    });
}

void storeEditBuffer(Config& c) {
    forEachField([&c](const FieldSpec& f, EditEntry& e) {
        if (f.kind == FieldKind::Toggle)
            setItemFlag(c, f.tag, e.on);
        else if (f.tag == logFileTag && e.text.empty())
            setItemText(c, f.tag, noLog);
        else
            setItemText(c, f.tag, e.text);
    });
}
