// Changing the configuration without the screens, for scripts: changes that go
// through the same field rules as the screens before the file is saved as "Exit
// and save" saves it. (The whole file as text is textform.h's.)
#pragma once

#include <string>
#include <vector>

// Applies "name=value" changes to the edit buffer (loaded from cfg); the first
// refusal (naming the field) ends it with false and leaves the rest unapplied.
// Notes collects what was accepted but changed on the way (a text cut to its
// width, a directory given its "/", a node clamped). Both are code page 437, the
// editor's text, for the caller to print once in the terminal's form.
[[nodiscard]] bool applyChanges(const std::vector<std::string>& changes, bool expert,
                                std::string& error, std::vector<std::string>& notes);
