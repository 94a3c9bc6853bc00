/*
 * Keeps the sorted list of permitted command words that lookups search, and answers messages that
 * were not understood. The list must be built before the first lookup.
 */
#include "robot/commandset.h"

#include <algorithm>

#include "common/config.h"
#include "common/console.h"
#include "robot/nodemsg.h"

std::vector<std::string> enabledCommands;

void buildEnabledCommands(bool allWords) {
    enabledCommands.assign(commandWords.size(), std::string());
    for (size_t k = 1; k <= commandWords.size(); k++)
        if (allWords || cfg.commandEnabled[k])
            enabledCommands[k - 1] = commandWords[k - 1];
    // Sorting breaks the match between positions here and in commandWords.
    std::sort(enabledCommands.begin(), enabledCommands.end());
}

bool commandEnabled(const std::string& word) {
    // Disabled words leave empty entries, which an empty word would otherwise match.
    return !word.empty() &&
           std::find(enabledCommands.begin(), enabledCommands.end(), word) != enabledCommands.end();
}

void sendHelpHint(int node) {
    ConsolePrint(Target::Log, "`a      *** Unknown nodemessage\r\n");
    sendNodeMessage(node, replyPrefix() + "You can use the command \">" + cfg.robotNick +
                              " HELP\" to get some help.");
}
