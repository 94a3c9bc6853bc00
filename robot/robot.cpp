#include "robot/robot.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <optional>
#include <thread>
#include <unistd.h>

#include "bbbs/controlmsg.h"
#include "common/boardpaths.h"
#include "common/config.h"
#include "common/console.h"
#include "common/programexit.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/infobar.h"
#include "common/startdir.h"
#include "common/version.h"
#include "common/workdir.h"
#include "platform/clock.h"
#include "platform/filewatch.h"
#include "platform/fstype.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/leds.h"
#include "platform/replace.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "robot/clockjump.h"
#include "robot/configload.h"
#include "robot/dispatcher.h"
#include "robot/events.h"
#include "robot/external.h"
#include "robot/fatalstop.h"
#include "robot/journal.h"
#include "robot/lastcallers.h"
#include "robot/layout.h"
#include "robot/localconsole.h"
#include "robot/moon.h"
#include "robot/nodelock.h"
#include "robot/nodemsg.h"
#include "robot/nodemsgread.h"
#include "robot/nodepanel.h"
#include "robot/nodestatus.h"
#include "robot/reports.h"
#include "robot/runstatus.h"
#include "robot/scanqueue.h"
#include "robot/services.h"
#include "robot/signals.h"
#include "robot/state.h"
#include "robot/upload.h"
#include "robot/yellnotify.h"

namespace {

// Sends one text to every active node, reading each node's status afresh.
void sendToActiveNodes(const std::string& text) {
    for (int k = 1; k <= bbbs.bbbsNodeCount; k++)
        if (isActiveNode(k))
            sendNodeMessage(k, text);
}

// A robot killed while it replaced one of its files left the new content in a
// hidden temporary file beside it; nothing else would ever remove it.
void removeOwnLeftovers() {
    std::vector<std::string> files;
    for (std::string f : {resolveOwnFile("melody.kx"), lcDataPath(), lcTemplatePath(),
                          cfg.lcBulletinFile, cfg.lcOldBulletinFile, lcShortListPath(),
                          absoluteFromStart(bbbs.bbbsUploadTmpDir) + "descript.ion",
                          externalConfigPath(), runStatusPath(), scanQueuePath()})
        if (!f.empty())
            files.push_back(std::move(f));
    (void)removeStaleTemporaries(files);  // how many went is no concern of the start
}

// A thread that has been made but waits for go() before it runs its body, so
// that several can be made at once (each telling its kernel thread id as soon as
// it runs) while what the start says about each still comes before anything the
// thread itself does.
class HeldThread {
public:
    template <typename Body> explicit HeldThread(Body body) {
        thread_ =
            std::thread([body, told = std::move(idTold_), go = goSaid_.get_future()]() mutable {
                told.set_value(static_cast<long>(gettid()));
                go.wait();
                body();
            });
    }
    long id() { return id_.get(); }
    std::thread go() {
        goSaid_.set_value();
        return std::move(thread_);
    }

private:
    std::promise<long> idTold_;
    std::future<long> id_ = idTold_.get_future();
    std::promise<void> goSaid_;
    std::thread thread_;
};

void clockThreadBody() {
    ClockThreadState state(clockNow(), clockMillis());
    while (!quitFlag) {
        clockTick(state, clockMillis());
        sleepUnlessQuit(1000);
    }
}

// A file with records is worth a look, and so is one gone (it is made again) or one
// that is no regular file (it is said so) or is one again: the reader's own rename
// and re-create leave an empty file behind, so they never cause a look of their
// own. A writer's make (still empty) is followed by its write, which is.
bool ownFileWorthALook() {
    const FileLook at = fileLook(ownNodemsgPath);
    return at.kind != FileKind::Regular || at.size > 0 || dataFileRefused(ownNodemsgPath);
}

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

void sayNoChangeNotices(const std::string& why) {
    logLineF(" `7Nodemessages: no change notices (" + why + "), polling every " +
             IntToText(cfg.nodemsgPollMs) + " ms");
}


void midnightDuties() {
    WriteLogSeparator();
    if (cfg.lcAutoReset)
        ResetLastCallers();
    logFullMoonMadness();
}

// Clears the screen below the last log line and leaves the cursor there.
void clearBelowLog() {
    ScreenLock lk(screenMutex());
    const ScreenLayout& l = screenLayout();
    int from = l.logLine > l.logBottom ? l.logBottom : l.logLine + 1;
    int rows = l.logBottom + l.consoleRows;
    screenSetAttr(0x07);
    screenWindow(1, from, screenCols(), rows);  // the node panel's columns too
    screenClearWindow();
    screenWindow(1, 1, screenCols(), rows);
    screenGotoXY(1, from);
}

// Every way out of the robot once the terminal is taken: the lock keys get their
// LEDs back before the terminal is given back.
void restoreTerminal() {
    ledsRestore();
    terminalStop(true);
}

// The terminal has been taken (terminalStart succeeded); until then a way out
// prints the screen's rows instead.
std::atomic<bool> terminalTaken{false};

// Every way out of the process (ExitProgram): the terminal back, once taken.
bool giveTerminalBack() {
    if (!terminalTaken)
        return false;
    restoreTerminal();
    return true;
}

// On the signal thread: the first stop signal asks for the normal shutdown, as QUIT
// does. After SIGHUP the terminal has gone, and nothing may wait on it.
void stopOnSignal(int signo) {
    if (signo == SIGHUP)
        terminalHangUp();
    logLineF(std::string(" `7Kestrix/2: ") + stopSignalName(signo) + " received, stopping.");
    requestQuit();
}

// A second one while the shutdown runs ends the process now.
[[noreturn]] void stopAtOnce(int signo) {
    ledsRestore();
    terminalRestoreModes();
    ExitProgramAtOnce(128 + signo);
}

}  // namespace

std::string robotNameText() {
    if (!cfg.robotRealName.empty())
        return cfg.robotRealName + " (" + cfg.robotNick + ")";
    return cfg.robotNick;
}

std::string uniqueNick(const std::string& nick) {
    std::string n = nick;
    std::string suffix = IntToText(cfg.robotNode);
    auto collides = [&](int k) {
        return k != cfg.robotNode && nodeCallerName(k) != "none" && nodeNick(k) == n;
    };
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 1; k <= bbbs.bbbsNodeCount; k++)
            if (collides(k))
                n += suffix;
        for (int k = 1; k <= bbbs.bbbsNodeCount; k++)
            if (collides(k))
                n = n.substr(0, 7) + suffix;
    }
    return n.substr(0, 10);
}

ClockThreadState::ClockThreadState(const LocalTime& start, uint32_t monoMs)
    : watch(start, monoMs), midnight(start) {}

void clockTick(ClockThreadState& s, uint32_t monoMs) {
    if (cfg.robotMode && ++s.tickCounter > 110) {
        s.tickCounter = 0;
        setRobotNodeStatus(1);
    }
    LocalTime t = clockNow();
    {
        // Sent by this thread: the terminal thread of an idle robot sleeps on.
        TerminalDrawsHere here;
        WriteTitleClock(TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + "." + TwoDigits(t.second));
    }
    const ClockWatch::Step step = s.watch.look(t, monoMs);
    if (step == ClockWatch::Step::Jump)
        logLineF(" `7Clock jumped from " + clockText(s.watch.before()) + " to " + clockText(t) +
                 ".");
    if (step != ClockWatch::Step::Steady)
        eventsAfterClockJump(t, step == ClockWatch::Step::Jump);
    // The midnight duties run on the first tick of a new day: a tick now and then
    // passes over a second, and 00:00:00 may be the one.
    if (s.midnight.due(t))
        midnightDuties();
    if (eventIsDue(t))
        RunDueEvent();
    runStatusTick();
}

// The pause after a look that found records, which lets the answers reach the
// callers' nodes before the next look; only the tests shorten it.
int lookPauseMs = defaultLookPauseMs;

bool lookPauseFromText(const char* text, int& ms) {
    if (!text || !*text)
        return true;
    int v = 0;
    for (const char* c = text; *c; c++) {
        if (*c < '0' || *c > '9' || c - text >= 4)
            return false;
        v = v * 10 + (*c - '0');
    }
    if (v > defaultLookPauseMs)
        return false;
    ms = v;
    return true;
}

void pollOnce() {
    // Only a regular file is the robot's file: a link is never followed and nothing
    // else is read or waited on. Whoever put it there can put it right, and the look
    // after that finds it so; meanwhile the robot answers at its console and sends.
    const FileLook at = fileLook(ownNodemsgPath);
    if (at.kind != FileKind::Regular && at.kind != FileKind::Missing) {
        reportRefusedFile(ownNodemsgPath);
        if (ownTakePending())
            readNodeMessages();  // late records of the last look's file
        return;
    }
    dataFileUsable(ownNodemsgPath);
    const int64_t size = at.size;
    if (size > 0) {
        readNodeMessages();
        // Writers that opened the file just before the take wrote into the taken
        // file: read once more when the grace interval has passed.
        readLateNodeMessages();
        sleepUnlessQuit(lookPauseMs);
    } else if (ownTakePending()) {
        readNodeMessages();  // late records of the last look's file
    } else if (size < 0) {
        // Made without cutting: a writer may have made it and appended meanwhile.
        if (!EnsureDataFile(ownNodemsgPath, FileRule::RegularOnly) &&
            !dataFileRefused(ownNodemsgPath))
            fatalStopUnlessStopping();
    }
}

int pollWaitMs(bool noticesCome, bool takePending, int pollMs) {
    if (!noticesCome || takePending)
        return pollMs;
    return std::max(pollMs, idleLookMs);
}

void pollNodemessages() {
    FileWatch watch(ownNodemsgPath);
    // The kernel tells of the writes made on this machine only: where the callers'
    // nodes may run on others, the poll finds their records.
    const FsType fs = fsTypeOf(directoryOf(ownNodemsgPath));
    if (!watch.ok())
        sayNoChangeNotices(watch.failure());
    else if (fs.networked)
        sayNoChangeNotices(std::string("the node directory is on ") + fs.name +
                           ", which tells of no other machine's writes");
    // Before the flag is read: a quit asked from here on ends the wait below at once.
    setQuitWaker([&watch] { watch.interrupt(); });
    bool goneSaid = false;
    while (!quitFlag) {
        pollOnce();
        if (quitFlag)
            break;
        // The poll goes on beside the notices for file systems that send none and
        // for the late records of the taken file; else a look now and then.
        const bool notices = watch.ok() && !watch.gone() && !fs.networked;
        (void)watch.wait(pollWaitMs(notices, ownTakePending(), cfg.nodemsgPollMs),
                         ownFileWorthALook);
        if (watch.gone() && !goneSaid) {
            goneSaid = true;
            sayNoChangeNotices(watch.failure());
        }
    }
    setQuitWaker({});
    // What a writer slower than the last look added goes back into the file.
    discardOwnTake(true);
}

std::string nodeNumbersProblem() {
    // The internal message form names the sender node in one character.
    if (cfg.robotNode < 1 || cfg.robotNode > 255)
        return "`7Robot node " + IntToText(cfg.robotNode) + " is out of range (1..255).\r\n";
    if (bbbs.bbbsNodeCount > 255)
        return "`7BBBS node count " + IntToText(bbbs.bbbsNodeCount) +
               " is out of range (0..255).\r\n";
    return std::string();
}

void checkNodeNumbers() {
    std::string problem = nodeNumbersProblem();
    if (problem.empty())
        return;
    stopAtStart(problem);
}

void setBoardPaths() { ownNodemsgPath = boardPaths().mailbox(cfg.robotNode); }

bool loadRobotConfig() {
    startDirectory();
    if (!clockFromEnvironment()) {
        std::fprintf(stderr, "%s\n", clockEnvironmentProblem().c_str());
        return false;
    }
    if (!lookPauseFromText(std::getenv("KX_LOOK_PAUSE_MS"), lookPauseMs)) {
        std::fputs("KX_LOOK_PAUSE_MS must be a number of milliseconds from 0 to 2000.\n", stderr);
        return false;
    }
    LoadConfigOrStop();
    checkNodeNumbers();
    return true;
}

RobotServices robotProgramServices() {
    RobotServices s;
    // The robot cannot go on without its shared files: a fatal failure stops it.
    s.program.fatalStop = fatalStop;
    // A stop (QUIT, a stop signal) ends the waits for a locked file after a short
    // grace, so that no lock another program keeps can hold the shutdown up.
    s.program.stopping = quitRequested;
    s.program.stopGraceMs = 3000;
    s.program.giveTerminalBack = giveTerminalBack;
    s.program.pagerStop = quitRequested;
    s.program.inputErase = consoleInputErase;
    s.program.inputRedraw = consoleInputRedraw;
    // The idle switch is due at another time once the clock is set.
    s.program.platform.clockChanged = keyboardNudge;
    s.messages = dispatchMessage;
    s.consoleLines = dispatchMessage;
    return s;
}

void assembleRobot(bool journal) {
    RobotServices s = robotProgramServices();
    if (journalWanted(journal, std::getenv("JOURNAL_STREAM"), STDERR_FILENO)) {
        journalUse(journalSystemSend());
        s.program.logCopy = journalCopy;
    }
    robotServicesInstall(s);
}

int robotMain(bool journal) {
    assembleRobot(journal);
    // Before any other thread exists, so that every thread inherits the block and
    // the stop signals reach the signal thread alone.
    if (!stopSignalsBlock() || !stopSignalsStart(stopOnSignal, stopAtOnce))
        std::fputs("Kestrix/2: stop signals will end the robot without its shutdown.\n", stderr);
    // The early ways out (a terminal refused, a bad KX_CLOCK) end the signal thread
    // too: a thread still running when main returns aborts the program.
    struct EndStopSignals {
        ~EndStopSignals() { stopSignalsEnd(); }
    } endStopSignals;
    if (!loadRobotConfig())
        return 2;
    // Before anything is opened or written: a second robot for this node must not
    // empty the first one's nodemessages, write its log or touch its record.
    if (!takeNodeLock())
        return 1;
    // The work directory's check below needs the password file's homes; reading
    // them (through NSS, maybe a directory service) overlaps the terminal's start.
    if (!cfg.workDir.empty())
        readHomeDirectoriesAhead();

    // Before the terminal lays the screen out: the bar starts where the SysOp kept it.
    const bool barPlaceRead = loadKeptBarPlace();
    std::string err;
    TerminalCallbacks shown;
    shown.layOut = [](int cols, int rows) { consoleSetLayout(startLayout(cols, rows)); };
    shown.resized = relayoutScreen;
    shown.holdFirstFrames = true;  // released when the console first waits for a key
    if (!terminalStart("Kestrix/2", err, std::move(shown))) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    terminalTaken = true;

    consoleSetLogFile(cfg.logFile);
    if (!OpenLogAtStart()) {
        terminalStop(false);
        std::fprintf(stderr, "Kestrix/2: can't open or create the log file \"%s\".\n",
                     cfg.logFile.c_str());
        return 1;
    }
    resetRobotState();
    forgetRunEvents();
    ScheduleNextEvent();

    setBoardPaths();
    removeOwnLeftovers();
    // Before the nodemessage file is emptied: uploads a stopped robot had queued
    // are scanned now, whatever of theirs the emptying discards.
    loadScanQueue();
    // Emptied under the lock, so that an append in flight is not cut in two. What is
    // not a regular file there is left alone (and said so): the robot starts all the
    // same, and reads the file once it is one.
    if (!EmptyDataFile(ownNodemsgPath, FileRule::RegularOnly) && !dataFileRefused(ownNodemsgPath))
        fatalStopUnlessStopping();
    discardOwnTake(false);
    // The node lock proves that no robot runs here: a record still on line was left
    // by one that ended without logging off.
    const bool leftActive = robotRecordStatus() > 0;
    // The start's lookups of bbbsnode (the nick's uniqueness, the robot's record,
    // the greetings' active checks) read it through one descriptor, each record
    // still as the file holds it then. Not before the look at the robot's record
    // above: a hold makes a missing file, with the robot's record on line.
    std::optional<NodeFileHold> startLookups(std::in_place);
    cfg.robotNick = uniqueNick(cfg.robotNick);
    keyboardPollMs = cfg.kbdPollNormalMs;
    setRobotStartMillis(clockMillis());  // the robot's uptime counts from here

    if (!DrawScreenFrame())
        fatalStopUnlessStopping();
    {
        ScreenLock lk(screenMutex());
        ScreenLayout& l = screenLayout();
        screenWindow(1, 1, l.width, l.logBottom + l.consoleRows);
        screenGotoXY(1, 2);
        screenSetAttr(0x07);
        screenWrite(std::string(versionBanner) + "\r\n");
        l.logLine++;
    }
    logLineF(" `7Kestrix/2: program started.");
    if (!barPlaceRead)
        logLineF(" `7\"" + keptBarFileName() +
                 "\" holds no row for the bar: it starts at its usual row.");
    logFullMoonMadness();
    emptyWorkLeftByEarlierRun();
    // With the log open and the screen frame drawn, the melody file's errors reach
    // the log file and the log window; the threads that yell start after this.
    LoadConfigMelodies();
    // Its figures for --run, once its start time and nick are known and its log
    // can take a failure to write them.
    runStatusStart();

    // Made together, so that their starts overlap; each runs once its line is out.
    // The scan worker: the one thread that unpacks and scans, so that the polling
    // thread answers callers while a scan runs.
    HeldThread clockMade(clockThreadBody), pollMade(pollNodemessages), scanMade(scanWorkerBody);
    logLineF(" `7Clock started in thread #" + IntToText(static_cast<int>(clockMade.id())));
    std::thread clockThread = clockMade.go();
    logLineF(" `7Nodemsg polling started in thread #" + IntToText(static_cast<int>(pollMade.id())));
    std::thread pollThread = pollMade.go();
    logLineF(" `7Upload scanning started in thread #" + IntToText(static_cast<int>(scanMade.id())));
    std::thread scanThread = scanMade.go();
    nodePanelStart();
    if (const std::string next = nextEventText(); !next.empty())
        logLineF(" `7" + next);
    logLineF(" `7SysOp not available");
    startLoginTime = static_cast<uint16_t>(ClockWord());
    if (leftActive)
        logLineF(" `7Node " + IntToText(cfg.robotNode) +
                 " was left active by a robot that did not log off: taken over.");
    setRobotNodeStatus(1);
    sendToActiveNodes(cfg.welcomeText.empty() ? instanceQuery : instanceQuery + "@");
    sendToActiveNodes(loginPrefix + robotNameText());
    if (cfg.nodeLeds)
        updateNodeLeds();
    startLookups.reset();  // the console's lookups open the file afresh
    timeOfLastKey = UnixNow();

    runConsole();

    sendToActiveNodes(logoutPrefix + robotNameText());
    nodePanelStop();
    requestQuit();
    setRobotNodeStatus(0);
    logLineF(" `7Exiting. Waiting for threads to end...");
    clockThread.join();
    pollThread.join();
    scanWorkerWake();
    scanThread.join();
    yellNotifyEnd();
    runStatusRemove();
    logLineF(" `7Kestrix/2: normal termination.");
    clearBelowLog();
    restoreTerminal();
    stopSignalsEnd();
    return 0;
}
