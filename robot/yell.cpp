// YELL: paging the SysOp with a tune of the melody file, a tune of the caller's own
// or the built-in one, and YELL LIST.
#include "robot/yell.h"

#include <cstdint>
#include <mutex>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/melody.h"
#include "common/melodyfile.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/state.h"

namespace {

// A whole decimal number as typed: leading blanks, an optional sign, digits and
// nothing after them. False for anything else, and for a number too big for 32 bits.
bool decimalNumber(const std::string& s, int32_t& n) {
    const DecimalScan scan = ScanDecimal(s);
    if (!scan.ok || scan.overflow)
        return false;
    n = scan.value;
    return true;
}

// The title a reply names is that of the last tune looked up (a default tune of
// its own keeps the title the last look-up left): a caller's yell on the polling
// thread and the SysOp's on the main thread must not mix between the choice of a
// tune and the reply that names it. Not held while the tune plays.
std::mutex choiceMtx;
std::string lastTitle;  // under choiceMtx

// Under choiceMtx: a look-up in the melody file, keeping its title.
std::string lookUpTune(int n) {
    MelodyTune t = readMelodyTune(n);
    lastTitle = t.title;
    return t.tune;
}

bool isLocal(int node) { return node == cfg.robotNode; }

void reply(int node, const std::string& text) { sendNodeMessage(node, replyPrefix() + text); }

// The tunes in melody.kx, or -1 when the file cannot be read.
int32_t tuneCount() {
    int32_t n = 0;
    return decimalNumber(lookUpTune(0), n) ? n : -1;
}

// A random tune of a file of `count` tunes (never one of the last two); empty when
// there is none to choose.
std::string randomTune(int32_t count) {
    int k = randomTuneNumber(count);
    return k >= 1 ? lookUpTune(k) : std::string();
}

// The tune a request asks for; sets the melody title as the reader or the request
// leaves it. Empty when the asked-for tune does not exist.
std::string chooseTune(const std::string& args) {
    int32_t n = 0;
    if (args.empty()) {
        if (cfg.defaultYell == "!0")
            return randomTune(tuneCount());
        return cfg.defaultYell;
    }
    if (decimalNumber(args, n)) {
        if (n == 0)
            return randomTune(tuneCount());
        return n >= 1 ? lookUpTune(n) : std::string();
    }
    if (args[0] == '!') {
        lastTitle.clear();
        return normalizeTune(args.substr(1));
    }
    // A default tune that is only a number is taken as the count of tunes to choose
    // from; otherwise nothing the caller typed names a tune.
    if (decimalNumber(cfg.defaultYell, n))
        return randomTune(n);
    return builtInTune;
}

void logWho(const std::string& what, int node) {
    if (isLocal(node))
        logLineF(" `7" + what + " local");
    else
        logLineF(" `7" + what + " `b" + logSafe(nodeCallerName(node)) + "`7/`b" + IntToText(node));
}

void listTunes(int node) {
    const std::string count = lookUpTune(0);
    int32_t n = 0;
    if (!decimalNumber(count, n) || n == 0) {
        reply(node, "Yell tunes not found.");
        return;
    }
    reply(node, "Available yell tunes:");
    for (int32_t i = 1; i <= n; i++) {
        lookUpTune(i);
        // The title begins with its own blank; these lines carry no reply prefix.
        sendNodeMessage(node, " " + lastTitle);
    }
    reply(node, "Total " + count + " tunes");
    if (isLocal(node))
        logLineF(" `7Yell tune list sent to local");
    else
        logLineF(" `7Yell tune list sent to node `b" + IntToText(node));
}

} // namespace

void yell(const std::string& args, int node) {
    if (UpperCase(args) == "LIST") {
        std::lock_guard<std::mutex> lk(choiceMtx);
        listTunes(node);
        return;
    }
    logWho("Paged by", node);
    std::string tune;
    {
        std::lock_guard<std::mutex> lk(choiceMtx);
        tune = chooseTune(args);
        if (tune.empty()) {
            tune = builtInTune;
            lastTitle.clear();
        }
        if (!isLocal(node) && !sysopAvailable) {
            ConsolePrint(Target::Log, "`7      SysOp not available.\r\n");
            reply(node, "SysOp not available.");
            return;
        }
        const std::string title = lastTitle;
        if (!cfg.showYellTune)
            reply(node, "Paging SysOp...");
        else if (!title.empty())
            reply(node, "Paging SysOp with tune" + title + "...");
        else
            reply(node, "Paging SysOp with melody \"" + tune + "\"...");
    }
    playTune(tune);
}

void setYellTitle(const std::string& title) {
    std::lock_guard<std::mutex> lk(choiceMtx);
    lastTitle = title;
}
