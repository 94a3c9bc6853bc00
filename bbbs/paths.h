// Where BBBS keeps its files: its home directory (the configuration files) and the
// directories its main configuration names. One value names every path, so that a
// file's name is spelled in one place for the robot and bbsim alike.
#pragma once

#include <string>

struct BbbsPaths {
    std::string homeDir;  // bbbscfg4.000 and bbbscfg4.NNN; ends in "/"
    std::string nodeDir;  // bbbsnode and the nodemessage files
    std::string statDir;  // bbbsstat.dat, bbbsuser.dat and the message-area lists

    std::string mainConfig() const { return homeDir + "bbbscfg4.000"; }
    // A node's configuration: the number padded to three digits.
    std::string nodeConfig(int node) const;
    std::string nodeFile() const { return nodeDir + "bbbsnode"; }
    std::string mailbox(int node) const { return nodeDir + mailboxName(node); }
    // A node's nodemessage file within nodeDir.
    static std::string mailboxName(int node) { return "bbbsmsg." + std::to_string(node); }
    std::string statFile() const { return statDir + "bbbsstat.dat"; }
    std::string userFile() const { return statDir + "bbbsuser.dat"; }
    std::string areaConfig() const { return statDir + "areacfg4.dat"; }
    std::string areaUsers() const { return statDir + "areausr4.dat"; }
    std::string archivers() const { return homeDir + "external.bbb"; }
};
