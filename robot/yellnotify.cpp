/*
 * Runs the SysOp's notify program for a caller's page on a worker thread, and reads the settings
 * that govern it. yellNotify turns the command into words, then checks under mtx that no program
 * runs and that the minute's count has room before it starts runNotify. That thread spawns the
 * program, logs its output and its end, and last of all clears `running` under the same mutex.
 * yellNotifyEnd waits for that signal before it joins the thread, since joining earlier with mtx
 * held would block both sides.
 */
#include "robot/yellnotify.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "common/console.h"
#include "common/convert.h"
#include "common/startdir.h"
#include "platform/asciitext.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/lines.h"
#include "platform/spawn.h"
#include "robot/external.h"
#include "robot/programs.h"
#include "robot/settings.h"
#include "robot/state.h"

namespace {

constexpr size_t outputKept = 4096;  // of a program's output, for the log
constexpr size_t outputLinesLogged = 8;
constexpr uint32_t minuteMs = 60000;

std::mutex mtx;
std::condition_variable ended;
// True from just before the thread is started until its last step; once a holder of mtx reads
// false, the worker has no more need of the mutex.
bool running = false;           // under mtx
// Oldest first, so expired starts leave from the front. A refused page adds nothing here.
std::deque<uint32_t> startsMs;  // under mtx: the starts of the last minute
// Never destroyed: a fatal stop ends the process with it still there.
std::thread* worker = nullptr;  // under mtx

std::string valueOf(char macro, const YellPage& page) {
    switch (macro) {
    case 'n': return cp437ToUtf8(page.name);
    case 'N': return IntToText(page.node);
    case 't': return cp437ToUtf8(trimControls(page.title));
    case 'T': return page.time;
    case 'a': return page.available ? "available" : "away";
    default: return std::string(1, macro);  // %% and anything unknown: as it stands
    }
}

// Goes over the word once and never looks at an inserted value again, so a caller's name holding
// "%t" stays as typed. "50%%" gives "50%", "%q" stays "%q", and a "%" at the very end stands for
// itself.
std::string expandWord(std::string_view word, const YellPage& page) {
    std::string out;
    for (size_t i = 0; i < word.size(); i++) {
        if (word[i] != '%' || i + 1 == word.size()) {
            out += word[i];
            continue;
        }
        const char m = word[++i];
        if (m != '%' && std::string_view("nNtTa").find(m) == std::string_view::npos)
            out += '%';
        out += valueOf(m, page);
    }
    return out;
}

// The words of the command: blanks part them, except inside double quotes, which
// are taken away ("Yell from %n" is one word).
std::vector<std::string> quotedWords(std::string_view line) {
    std::vector<std::string> words;
    std::string word;
    // `inWord` is apart from `word` being empty, so that "" in the command still yields an empty
    // argument. Quotes may open inside a word: a"b c"d becomes "ab cd". An unclosed quote runs to
    // the end of the line.
    bool inWord = false, quoted = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (c == ' ' && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

bool isYes(const std::string& v) {
    const std::string l = lowerAscii(v);
    return l == "yes" || l == "on" || l == "1";
}

void logEnd(const std::string& program, const SpawnResult& r, bool timedOut, int seconds) {
    const std::string shown = "\"" + consoleSafe(program) + "\"";
    // The order matters: without a start there is no exit code to speak of, and a program stopped
    // for its time or for the quit is reported by that cause before its exit code is looked at.
    if (!r.started)
        logLineF(" `4*** `fNotify program " + shown + " did not start (error #" +
                 IntToText(r.startError) + ") `4***");
    else if (timedOut)
        logLineF(" `4*** `fNotify program " + shown + " ended: it ran past its " +
                 IntToText(seconds) + " s `4***");
    else if (quitFlag.load())
        logLineF(" `7Notify program " + shown + " ended with the robot.");
    else if (r.exitCode != 0)
        logLineF(" `4*** `fNotify program " + shown + " ended with " + IntToText(r.exitCode) +
                 " `4***");
    else
        logLineF(" `7SysOp notified by " + shown + ".");
}

void runNotify(std::vector<std::string> argv, int seconds) {
    std::string output;
    bool timedOut = false;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    // Once outputKept bytes are held the count left is 0, so further output is accepted and
    // dropped.
    auto keep = [&](std::string_view b) {
        output.append(b.substr(0, outputKept - std::min(output.size(), outputKept)));
    };
    // A quit is tested before the time, so timedOut stays false when the robot's own end stops the
    // program and logEnd can tell the two apart.
    auto cancel = [&] {
        if (quitFlag.load())
            return true;
        timedOut = Clock::now() - start >= std::chrono::seconds(seconds);
        return timedOut;
    };
    const SpawnResult r = spawnAndWait(argv, startDirectory(), keep, cancel);
    size_t n = 0;
    for (std::string_view line : textLines(output)) {
        if (trimControls(line).empty())
            continue;
        // Blank lines were passed over before the count, so the ninth line with text ends the
        // loop.
        if (n++ == outputLinesLogged)
            break;
        logLineF(" `7Notify: " + consoleSafe(line.substr(0, 200)));
    }
    logEnd(argv[0], r, timedOut, seconds);
    // The end is logged before `running` falls, so whoever waits in yellNotifyEnd finds the log
    // lines written.
    std::lock_guard<std::mutex> lk(mtx);
    running = false;
    ended.notify_all();
}

void logNotRun(const YellPage& page, const std::string& why) {
    logLineF(" `4*** `fNotify program not run for " + logSafe(page.name) + "/" +
             IntToText(page.node) + ": " + why + " `4***");
}

}  // namespace

YellSettings yellSettingsIn(std::string_view content) {
    YellSettings y;
    for (const Setting& s : settingsIn(content, "[yell]")) {
        // Converted for each line, but used just by the numeric words. "notify-rate 0" keeps the
        // value it had, while "cooldown 0" is accepted because 0 switches it off. When a word is
        // repeated, its last acceptable line wins.
        const int32_t v = TextToInt(s.value);
        const bool number = v != notANumber;
        if (s.word == "notify" && !s.value.empty())
            y.notify = s.value;
        else if (s.word == "notify-away")
            y.notifyAway = isYes(s.value);
        else if (s.word == "notify-rate" && number && v > 0)
            y.notifyPerMinute = v;
        else if (s.word == "notify-seconds" && number && v > 0)
            y.notifySeconds = v;
        else if (s.word == "cooldown" && number && v >= 0)
            y.cooldownSeconds = v;
    }
    return y;
}

YellSettings currentYellSettings() {
    // A board without the file has no section: nothing to say about it at a yell.
    if (!fileExists(externalConfigPath()))
        return YellSettings();
    std::string content;
    return readExternalConfig(content) ? yellSettingsIn(content) : YellSettings();
}

std::vector<std::string> yellNotifyArgv(std::string_view command, const YellPage& page,
                                        std::string& why) {
    std::vector<std::string> words = quotedWords(command);
    bool optionsEnded = false;
    // Starts at 1: the program's own word is not expanded, so a page cannot choose what is run.
    for (size_t i = 1; i < words.size(); i++) {
        if (words[i] == "--")
            optionsEnded = true;
        // Tested on the word as configured, before expansion. "%n" alone is refused, but "from-%n"
        // passes because its first character is fixed by the command.
        if (!optionsEnded && (words[i].starts_with("%n") || words[i].starts_with("%t"))) {
            why = "\"" + words[i].substr(0, 2) + "\" begins an argument before \"--\"";
            return {};
        }
        words[i] = expandWord(words[i], page);
    }
    if (words.empty())
        why = "no program named";
    return words;
}

void yellNotify(const YellSettings& settings, const YellPage& page) {
    if (settings.notify.empty())
        return;
    std::string why;
    std::vector<std::string> argv = yellNotifyArgv(settings.notify, page, why);
    if (argv.empty()) {
        logNotRun(page, why);
        return;
    }
    std::lock_guard<std::mutex> lk(mtx);
    if (running) {
        logNotRun(page, "the one before still runs");
        return;
    }
    const uint32_t now = clockMillis();
    // The unsigned difference holds when the millisecond clock wraps: a start at 4294967000 seen
    // at 500 is 796 ms old.
    while (!startsMs.empty() && now - startsMs.front() >= minuteMs)
        startsMs.pop_front();
    if (startsMs.size() >= static_cast<size_t>(settings.notifyPerMinute)) {
        logNotRun(page, IntToText(settings.notifyPerMinute) + " ran in the last minute");
        return;
    }
    // Counted only after both refusals, so pages that were turned away do not use up the minute.
    startsMs.push_back(now);
    running = true;
    // The one before has said it ended; what is left of it is its return.
    if (worker) {
        worker->join();
        delete worker;
    }
    worker = new std::thread(runNotify, std::move(argv), settings.notifySeconds);
}

void yellNotifyEnd() {
    std::unique_lock<std::mutex> lk(mtx);
    // The wait releases mtx, which the worker needs to report its end; after it the join has only
    // the thread's return to wait for.
    ended.wait(lk, [] { return !running; });
    if (worker) {
        worker->join();
        delete worker;
        // Cleared so that a second call, or the next yellNotify, does not join a deleted thread.
        worker = nullptr;
    }
}

void yellNotifyForget() {
    // Called before the lock is taken, because it locks mtx itself and a std::mutex cannot be
    // locked twice by one thread.
    yellNotifyEnd();
    std::lock_guard<std::mutex> lk(mtx);
    startsMs.clear();
}
