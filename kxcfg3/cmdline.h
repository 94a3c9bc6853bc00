// kxcfg3's command line: no arguments (or "pxtn!") opens the editor; --dump and
// --set and --load work on kxcfg3.000 without a terminal; --help and --version.
#pragma once

#include <string>
#include <vector>

struct EditorArgs {
    enum class Mode { Editor, Dump, Set, Load, Help, Version, Bad };
    Mode mode = Mode::Editor;
    bool expert = false;               // "pxtn!", in any case, anywhere
    std::vector<std::string> changes;  // Set: "name=value" each
    std::string loadFile;              // Load: the text's file, "-" for standard input
    bool makeDirs = false;             // Load: make the directories it names
    std::string problem;               // Bad: what was wrong, for standard error
};

// The arguments after the program name.
EditorArgs parseEditorArgs(const std::vector<std::string>& args);
std::string editorUsageText();
