// Keys typed into the line editor's core, for the editor's tests.
#pragma once

#include <string>
#include <vector>

#include "common/lineeditor.h"
#include "platform/keyboard.h"

using Keys = std::vector<int>;

inline void addKeys(Keys& k, const char* text) {
    for (const char* p = text; *p; p++)
        k.push_back(static_cast<unsigned char>(*p));
}
inline void addKeys(Keys& k, const std::string& text) { addKeys(k, text.c_str()); }
inline void addKeys(Keys& k, int key) { k.push_back(key); }

// Keys from texts (typed as they stand) and single keys, in order.
template <class... A> Keys K(const A&... pieces) {
    Keys k;
    (addKeys(k, pieces), ...);
    return k;
}

inline constexpr int ctrlZ = 26;
// The robot's prompt, which shows as "Kestrix/2>", 10 characters.
inline const std::string prompt = "`5Kestrix/2`7>";

struct Typed {
    LineEditor ed;
    EditorResult last = EditorResult::Continue;
};

inline Typed typeInto(const Keys& keys, const LineHistory& h = {},
                      const std::vector<std::string>& commands = {}, const std::string& line = "") {
    Typed t{lineEditorFor(prompt, 80)};
    for (unsigned char c : line)
        lineEditorKey(t.ed, c, h, commands);
    for (int k : keys)
        t.last = lineEditorKey(t.ed, k, h, commands);
    return t;
}
