#include "robot/listbase.h"

#include <string_view>

#include "common/console.h"
#include "common/convert.h"
#include "common/reportfigures.h"
#include "common/startdir.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "robot/nodemsg.h"

namespace {

constexpr const char* listFileName = "listbase.kx";

constexpr const char* helpLines[] = {
    "Kestrix/2 List",
    " ",
    "  Usage: list command",
    " ",
    "where command is",
    " topic  lists all available topics",
    " xxx    searchs topic \"xxx\" from list",
    " ",
    "NOTE: this list is made by someone else but Tamlin Soft",
    "      so if it contains for example a bbslist ask your",
    "      SysOp to add your bbs to the list!",
};

void notFound(int node) {
    ConsolePrint(Target::Log, "`0      Listbase not found.\r\n");
    sendNodeMessage(node, "Listbase not found.");
}

void sendHelp(int node) {
    logLineF(" `7List help sent to node " + IntToText(node));
    for (const char* line : helpLines)
        sendNodeMessage(node, line);
}

void sendLines(int node, const ListFigures& f) {
    for (const std::string& line : f.lines)
        sendNodeMessage(node, line);
}

void sendTopics(const std::string& text, int node) {
    sendNodeMessage(node, "List, Available topics are:");
    sendLines(node, listTopicNames(text));
    logLineF(" `7List topics sent to node " + IntToText(node));
}

bool searchTopics(const std::string& text, const std::string& keyword, int node) {
    const ListFigures f = listTopicSearch(text, keyword);
    sendLines(node, f);
    std::string shown = logSafe(keyword);
    if (f.found == 0) {
        sendNodeMessage(node, "LIST: Topic \"" + keyword + "\" not found.");
        logLineF(" `7List (keyword \"" + shown + "\", topic not found) sent to node " +
                 IntToText(node));
    } else {
        logLineF(" `7List (keyword \"" + shown + "\", " + IntToText(f.found) +
                 " topics found) sent to node " + IntToText(node));
    }
    return f.found > 0;
}

}  // namespace

Answer reportList(const std::string& args, int node) {
    // The list is the SysOp's own text, not a file shared with BBBS: a failed open
    // is an answer at once, never a wait.
    FileHandle file;
    if (fileOpen(resolveOwnFile(listFileName), false, file) != FileError::None) {
        notFound(node);
        return Answer::CouldNot;
    }
    if (args.empty()) {
        sendHelp(node);
        return Answer::Done;
    }
    // Read whole before a line is sent: whether the list is UTF-8 is a matter of the
    // whole file, and a read that fails part way sends nothing of it.
    std::string text;
    if (!file.readToEnd(text)) {
        notFound(node);
        return Answer::CouldNot;
    }
    text = sysopTextToCp437(text);
    std::string keyword = UpperCase(args);
    if (keyword == "TOPIC") {
        sendTopics(text, node);
        return Answer::Done;
    }
    return searchTopics(text, keyword, node) ? Answer::Done : Answer::CouldNot;
}
