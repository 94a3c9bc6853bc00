/*
 * Builds a node's configuration path: 7 ends in "007", 1234 stays whole.
 */
#include "bbbs/paths.h"

std::string BbbsPaths::nodeConfig(int node) const {
    std::string number = std::to_string(node);
    if (number.size() < 3)
        number.insert(0, 3 - number.size(), '0');
    return homeDir + "bbbscfg4." + number;
}
