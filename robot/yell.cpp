// YELL: paging the SysOp with a tune of the melody file, a tune of the caller's own
// or the built-in one, and YELL LIST.
#include "robot/yell.h"

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>

#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/melody.h"
#include "common/melodyfile.h"
#include "platform/clock.h"
#include "platform/screen.h"
#include "platform/tone.h"
#include "robot/nodemsg.h"
#include "robot/nodestatus.h"
#include "robot/state.h"
#include "robot/yellnotify.h"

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

// The title a reply names is that of the tune chosen; a default tune of its own
// names the title the last look-up left (or the configuration load), so that title
// is kept from one yell to the next. Shared by a caller's yell on the polling
// thread, the SysOp's and the events' on the main thread and the configuration
// load: each takes choiceMtx from the choice of a tune to the reply that names it.
// Not held while the tune plays.
std::mutex choiceMtx;
std::string keptTitle;  // under choiceMtx
// When each caller (by his name in upper case) last paged: a cooldown counts from it.
std::mutex cooldownMtx;
std::map<std::string, uint32_t> lastPageMs;  // under cooldownMtx

// A tune chosen, and the title it brings: none when it brings no title of its own
// and the kept one is named.
struct Choice {
    std::string tune;
    std::optional<std::string> title;
};

Choice lookUpTune(int n) {
    MelodyTune t = readMelodyTune(n);
    return {t.tune, t.title};
}

bool isLocal(int node) { return node == cfg.robotNode; }

void reply(int node, const std::string& text) { sendNodeMessage(node, replyPrefix() + text); }

// The tunes in melody.kx, or -1 when the file cannot be read; with the title that
// look-up brings.
int32_t tuneCount(std::optional<std::string>& title) {
    int32_t n = 0;
    Choice c = lookUpTune(0);
    title = c.title;
    return decimalNumber(c.tune, n) ? n : -1;
}

// A random tune of a file of `count` tunes (never one of the last two); an empty
// tune when there is none to choose, with the title of the count's look-up.
Choice randomTune(int32_t count, std::optional<std::string> title = std::nullopt) {
    int k = randomTuneNumber(count);
    return k >= 1 ? lookUpTune(k) : Choice{std::string(), title};
}

Choice randomOfFile() {
    std::optional<std::string> title;
    const int32_t count = tuneCount(title);
    return randomTune(count, title);
}

// The tune a request asks for, with the title as the reader or the request leaves
// it. An empty tune when the asked-for tune does not exist.
Choice chooseTune(const std::string& args) {
    int32_t n = 0;
    if (args.empty()) {
        if (cfg.defaultYell == "!0")
            return randomOfFile();
        return {cfg.defaultYell, std::nullopt};
    }
    if (decimalNumber(args, n)) {
        if (n == 0)
            return randomOfFile();
        return n >= 1 ? lookUpTune(n) : Choice{};
    }
    if (args[0] == '!')
        return {normalizeTune(args.substr(1)), std::string()};
    // A default tune that is only a number is taken as the count of tunes to choose
    // from; otherwise nothing the caller typed names a tune.
    if (decimalNumber(cfg.defaultYell, n))
        return randomTune(n);
    return {builtInTune, std::nullopt};
}

void logWho(const std::string& what, int node) {
    if (isLocal(node))
        logLineF(" `7" + what + " local");
    else
        logLineF(" `7" + what + " `b" + logSafe(nodeCallerName(node)) + "`7/`b" + IntToText(node));
}

// Under choiceMtx: the list leaves the kept title as its last look-up leaves it.
void listTunes(int node) {
    const MelodyTune head = readMelodyTune(0);
    keptTitle = head.title;
    const std::string count = head.tune;
    int32_t n = 0;
    if (!decimalNumber(count, n) || n == 0) {
        reply(node, "Yell tunes not found.");
        return;
    }
    reply(node, "Available yell tunes:");
    for (int32_t i = 1; i <= n; i++) {
        keptTitle = readMelodyTune(i).title;
        // The title begins with its own blank; these lines carry no reply prefix.
        sendNodeMessage(node, " " + keptTitle);
    }
    reply(node, "Total " + count + " tunes");
    if (isLocal(node))
        logLineF(" `7Yell tune list sent to local");
    else
        logLineF(" `7Yell tune list sent to node `b" + IntToText(node));
}

std::string timeText() {
    const LocalTime t = clockNow();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return buf;
}

// The cooldown answer when the caller yelled too soon; false when he
// may yell, which starts his cooldown anew.
bool tooSoon(int node, const std::string& name, int cooldownSeconds) {
    const int left = yellCooldownLeft(name, clockMillis(), cooldownSeconds);
    if (left <= 0)
        return false;
    ConsolePrint(Target::Log, "`7      Yelled again too soon: " + IntToText(left) +
                                  " s of the cooldown left.\r\n");
    reply(node, "You paged the SysOp a moment ago; you may yell again in " + IntToText(left) +
                    " seconds.");
    return true;
}

}  // namespace

int yellCooldownLeft(const std::string& caller, uint32_t nowMs, int seconds) {
    if (seconds <= 0)
        return 0;
    std::lock_guard<std::mutex> lk(cooldownMtx);
    const uint32_t spanMs = static_cast<uint32_t>(seconds) * 1000u;
    for (auto it = lastPageMs.begin(); it != lastPageMs.end();)
        it = nowMs - it->second >= spanMs ? lastPageMs.erase(it) : std::next(it);
    const std::string key = UpperCase(caller);
    if (auto it = lastPageMs.find(key); it != lastPageMs.end())
        return static_cast<int>((spanMs - (nowMs - it->second) + 999u) / 1000u);
    lastPageMs[key] = nowMs;
    return 0;
}

void yellForgetCooldowns() {
    std::lock_guard<std::mutex> lk(cooldownMtx);
    lastPageMs.clear();
}

void yell(const std::string& args, int node) {
    if (UpperCase(args) == "LIST") {
        std::lock_guard<std::mutex> lk(choiceMtx);
        listTunes(node);
        return;
    }
    logWho("Paged by", node);
    // The SysOp's own yells (console, events) are his: no notice, no cooldown.
    const bool caller = !isLocal(node);
    const YellSettings settings = caller ? currentYellSettings() : YellSettings();
    const bool away = caller && !sysopAvailable;
    YellPage page;
    std::string tune;
    {
        std::lock_guard<std::mutex> lk(choiceMtx);
        Choice chosen = chooseTune(args);
        if (chosen.title)
            keptTitle = *chosen.title;
        tune = chosen.tune;
        if (tune.empty()) {
            tune = builtInTune;
            keptTitle.clear();
        }
        const bool noticeWhileAway = settings.notifyAway && !settings.notify.empty();
        if (caller) {
            page = {nodeCallerName(node), node, keptTitle, timeText(), !away};
            if ((!away || noticeWhileAway) && tooSoon(node, page.name, settings.cooldownSeconds))
                return;
        }
        if (away) {
            ConsolePrint(Target::Log, "`7      SysOp not available.\r\n");
            reply(node, "SysOp not available.");
            if (noticeWhileAway)
                yellNotify(settings, page);
            return;
        }
        const std::string title = keptTitle;
        if (!cfg.showYellTune)
            reply(node, "Paging SysOp...");
        else if (!title.empty())
            reply(node, "Paging SysOp with tune" + title + "...");
        else
            reply(node, "Paging SysOp with melody \"" + tune + "\"...");
    }
    if (caller)
        yellNotify(settings, page);
    // Where no tune can be heard, the terminal's bell pages the SysOp instead: tmux
    // marks the window, a terminal beeps or flashes.
    if (toneBackend() == ToneBackend::Silent)
        screenBell();
    playTune(tune);
}

void setYellTitle(const std::string& title) {
    std::lock_guard<std::mutex> lk(choiceMtx);
    keptTitle = title;
}
