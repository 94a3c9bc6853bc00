// A board for the dispatcher and the reports: the node board with Ann Lee on node 3
// and Bob on node 2, a week of statistics, every command enabled, and every
// nodemessage the robot sends captured in order.
#pragma once

#include <algorithm>
#include <memory>

#include "common/stats.h"
#include "robot/commandset.h"
#include "robot/dispatcher.h"
#include "robot/nodeboard.h"
#include "robot/reports.h"

struct Sent {
    int node;
    std::string text;
    size_t logLinesBefore;  // log lines written when this message went out
};

// A week from 30.08 to 05.09 (1998). Messages per day: 15, 0, 65, 65, 65, 1, 20.
inline StatRecord sampleWeek() {
    const int32_t rows[7][7] = {
        // dayNumber, user msgs, net msgs, user calls, net calls, user min, net min
        {6942, 12, 3, 4, 1, 120, 10}, {6943, 0, 0, 2, 0, 35, 0},    {6944, 25, 40, 7, 2, 300, 25},
        {6945, 8, 57, 5, 3, 150, 30}, {6946, 30, 35, 9, 1, 410, 5}, {6947, 1, 0, 1, 0, 7, 0},
        {6948, 14, 6, 3, 2, 95, 12},
    };
    StatRecord r;
    for (int k = 0; k < 7; k++) {
        StatDay& d = r.days[static_cast<size_t>(k)];
        d.dayNumber = rows[k][0];
        d.userMessages = rows[k][1], d.netMessages = rows[k][2];
        d.userCalls = rows[k][3], d.netCalls = rows[k][4];
        d.userMinutes = rows[k][5], d.netMinutes = rows[k][6];
    }
    return r;
}

// The week's labels with every counter 0.
inline StatRecord emptyWeek() {
    StatRecord r;
    for (int k = 0; k < 7; k++)
        r.days[static_cast<size_t>(k)].dayNumber = 6942 + k;
    return r;
}

// The reply prefix of ANSI mode for the nick Kestrix.
inline const std::string ansiPrefix = "\x1b[0m\x03"
                                      "cu*Kestrix* \x03"
                                      "cs";
inline const std::string helpHint = "You can use the command \">Kestrix HELP\" to get some help.";

class ReportBoard : public NodeBoard {
protected:
    std::vector<Sent> sent;

    void SetUp() override {
        NodeBoard::SetUp();
        bbbs.bbbsStatDir = dir.path();
        bbbs.bbbsTextDir = dir.path();
        writeNodes({{2, "Bob", "Bob"}, {3, "Ann", "Ann Lee"}});
        setCurrentStats(std::make_shared<const StatRecord>(sampleWeek()));
        writeBytes(dir / "bbbsstat.dat",
                   recordBytes(sampleWeek(), encodeStatRecord));  // read after logouts
        writeBytes(dir / "bbbsuser.dat", "");                     // a user file without users
        enableAllBut({});
        consoleLinkNode = 0;
        setSendHook([this](int node, const std::string& text) {
            sent.push_back({node, text, logLines().size()});
        });
    }

    void TearDown() override {
        setSendHook({});
        setCurrentStats(nullptr);
        SetConfigDefaults();
        buildEnabledCommands(false);
        resetRobotState();
        consoleLinkNode = 0;
        NodeBoard::TearDown();
    }

    // Every command word enabled except those given.
    void enableAllBut(const std::vector<std::string>& off) {
        for (size_t k = 1; k <= commandWords.size(); k++) {
            bool disabled = std::find(off.begin(), off.end(), commandWords[k - 1]) != off.end();
            cfg.commandEnabled[k] = !disabled;
        }
        buildEnabledCommands(false);
    }

    void useAnsi(bool on) {
        cfg.useAnsi = on;
        resetRobotState();
    }

    void from(int node, const std::string& text) {
        dispatchMessage(std::string(1, static_cast<char>(node)) + text);
    }
    void local(const std::string& text) { from(cfg.robotNode, text); }

    std::vector<std::string> textsTo(int node) const {
        std::vector<std::string> out;
        for (const Sent& s : sent)
            if (s.node == node)
                out.push_back(s.text);
        return out;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const Sent& s : sent)
            out.push_back(s.text);
        return out;
    }

    bool logHas(const std::string& line) const {
        auto lines = logLines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // True when some screen row holds every one of the pieces.
    static bool screenHas(std::initializer_list<std::string> pieces) {
        for (int row = 1; row <= screenRows(); row++) {
            std::string s = screenLine(row);
            bool all = true;
            for (const std::string& p : pieces)
                all = all && s.find(p) != std::string::npos;
            if (all)
                return true;
        }
        return false;
    }
};
