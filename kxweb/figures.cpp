/*
 * Holds the page's sections as ready-made text and remakes them as the board's files change.
 * start() makes the sections, finds the node logs and then starts the watcher threads; publish()
 * stores a remade section and tells the listener, while busy hours are only stored. Where both
 * locks are held, busyMakeMutex_ is taken before m_. The choices, log paths and default group are
 * set in start() without a lock, so requests must wait until it returns.
 */
#include "kxweb/figures.h"

#include "kxweb/request.h"
#include "platform/clock.h"
#include "platform/filewatch.h"

namespace {

// The busy figures and pages kept for groups other than the default: enough for the
// choices the page offers; a request naming yet another group is made afresh.
constexpr size_t keptGroupsMax = 64;
// How long a watcher waits before it looks at the date (the ages change at midnight).
constexpr int dateLookMs = 60 * 1000;

CivilDate todayDate() {
    LocalTime t = clockNow();
    return {t.year, t.month, t.day};
}

}  // namespace

// The JSON goes in as it is, the HTML as a JSON string, so the script can parse the line at once;
// the blank line ends the event for the browser.
std::string streamEvent(Section s, uint64_t version, const ViewText& text) {
    // One "data:" line: the JSON texts hold no line break.
    return std::string("event: ") + sectionName(s) +
           "\ndata: {\"version\":" + std::to_string(version) +
           ",\"html\":" + jsonString(text.html) + ",\"data\":" + text.json + "}\n\n";
}

// The order must be that of Section, which indexes the table: Week is 2 and gives "week". The
// page's script listens for these same names.
const char* sectionName(Section s) {
    static const char* const names[sectionCount] = {"nodes",   "today", "week",
                                                    "callers", "age",   "horo"};
    return names[size_t(s)];
}

BoardFigures::BoardFigures(BoardFiles board, ViewOptions options, std::string boardName)
    : board_(std::move(board)), options_(options), boardName_(std::move(boardName)) {}

BoardFigures::~BoardFigures() { stop(); }

void BoardFigures::setListener(std::function<void(Section)> listener) {
    std::lock_guard<std::mutex> lk(m_);
    listener_ = std::move(listener);
}

void BoardFigures::publish(Section s, ViewText text) {
    std::function<void(Section)> listener;
    {
        std::lock_guard<std::mutex> lk(m_);
        auto& slot = views_[size_t(s)];
        if (slot && slot->text.json == text.json && slot->text.html == text.html)
            return;  // a write that changed nothing shown
        auto v = std::make_shared<PreparedView>();
        v->version = (slot ? slot->version : 0) + 1;
        v->text = std::move(text);
        v->event = streamEvent(s, v->version, v->text);
        slot = std::move(v);
        versions_++;
        // Copied under the lock and called after it, so that the listener can itself call view(),
        // which takes m_, without a deadlock.
        listener = listener_;
    }
    if (listener)
        listener(s);
}

void BoardFigures::refreshNodes() {
    publish(Section::Nodes, nodesView(readNodes(board_), options_));
}

void BoardFigures::refreshStat() {
    // One read serves both views, so that Today and Week show the same record.
    const std::optional<StatRecord> stat = readStat(board_);
    publish(Section::Today, todayView(stat));
    publish(Section::Week, weekView(stat));
}

void BoardFigures::refreshCallers() {
    publish(Section::Callers, callersView(readCallers(board_), options_));
}

void BoardFigures::refreshUsers() {
    const UserScan scan = userScanOf(board_);
    publish(Section::Age, ageView(ageFigures(scan, todayDate())));
    publish(Section::Horo, horoView(horoFigures(scan, std::string())));
}

void BoardFigures::logsChanged() {
    // The default group is made again here, on the watcher's thread, and replaces the
    // old one only when ready, so that no request waits for a year of logs; the
    // other groups are made again when next asked for.
    std::lock_guard<std::mutex> making(busyMakeMutex_);
    auto v = std::make_shared<PreparedView>();
    v->text =
        busyView(defaultGroup_, busyGroupFigures(defaultGroup_, nodeLogReaderOf(board_)), choices_);
    std::lock_guard<std::mutex> lk(m_);
    busy_.clear();
    pages_.clear();
    busyVersion_++;
    v->version = busyVersion_;
    busy_[defaultGroup_] = std::move(v);
}

std::shared_ptr<const PreparedView> BoardFigures::view(Section s) const {
    std::lock_guard<std::mutex> lk(m_);
    return views_[size_t(s)];
}

// A new group is made with m_ free, so other views can be fetched while the logs are read. When
// busy_ is full a new group is not stored, the default excepted.
std::shared_ptr<const PreparedView> BoardFigures::busy(const std::string& group) {
    uint64_t madeAt = 0;
    {
        std::lock_guard<std::mutex> lk(m_);
        auto it = busy_.find(group);
        if (it != busy_.end())
            return it->second;
        madeAt = busyVersion_;
    }
    std::lock_guard<std::mutex> making(busyMakeMutex_);
    {
        // A second look: another request may have made this group while this one waited its turn.
        std::lock_guard<std::mutex> lk(m_);
        auto it = busy_.find(group);
        if (it != busy_.end())
            return it->second;
    }
    auto v = std::make_shared<PreparedView>();
    v->version = madeAt + 1;
    v->text = busyView(group, busyGroupFigures(group, nodeLogReaderOf(board_)), choices_);
    std::lock_guard<std::mutex> lk(m_);
    // Figures made while a log changed are sent once but not kept.
    if (busyVersion_ == madeAt && (busy_.size() < keptGroupsMax || group == defaultGroup_))
        busy_[group] = v;
    return v;
}

std::shared_ptr<const std::string> BoardFigures::page(const std::string& group) {
    // Taken before m_ is locked, because busy() locks it too.
    std::shared_ptr<const PreparedView> b = busy(group);
    std::lock_guard<std::mutex> lk(m_);
    // One number for both change counts: after 5 section changes and 2 log changes it is 5000017.
    // A stored page with another stamp is made again.
    const uint64_t stamp = versions_ * 1000003 + busyVersion_;
    auto it = pages_.find(group);
    if (it != pages_.end() && it->second.first == stamp)
        return it->second.second;
    auto html = [this](Section s) { return views_[size_t(s)] ? views_[size_t(s)]->text.html : ""; };
    PageParts parts;
    parts.boardName = boardName_;
    parts.nodes = html(Section::Nodes);
    parts.today = html(Section::Today);
    parts.week = html(Section::Week);
    parts.callers = html(Section::Callers);
    parts.age = html(Section::Age);
    parts.horo = html(Section::Horo);
    parts.busy = b->text.html;
    auto made = std::make_shared<const std::string>(pageHtml(parts));
    if (pages_.size() >= keptGroupsMax)
        pages_.clear();
    pages_[group] = {stamp, made};
    return made;
}

void BoardFigures::watch(const std::string& path, std::function<void()> onChange, bool daily) {
    auto w = std::make_unique<FileWatch>(path);
    // The thread keeps this plain pointer: watches_ may move its unique_ptrs as it grows, but the
    // FileWatch itself stays where it is until stop() has joined the thread.
    FileWatch* watch = w.get();
    watches_.push_back(std::move(w));
    threads_.emplace_back([this, watch, onChange = std::move(onChange), daily] {
        CivilDate day = todayDate();
        while (!stopping_) {
            FileWatch::Woke woke = watch->wait(dateLookMs, [] { return true; });
            if (stopping_ || woke == FileWatch::Woke::Interrupted)
                return;
            if (woke == FileWatch::Woke::Changed) {
                onChange();
                // day is left alone here, so a date that changed in the meantime is still seen at
                // the next timeout.
                continue;
            }
            const CivilDate now = todayDate();
            if (daily && (now.year != day.year || now.month != day.month || now.day != day.day))
                onChange();
            day = now;
        }
    });
}

void BoardFigures::start() {
    refreshNodes();
    refreshStat();
    refreshCallers();
    refreshUsers();
    const size_t nodes = readNodes(board_).value_or(std::vector<NodeRecord>()).size();
    std::string all;
    // With logs for nodes 1 and 3, all becomes "1+3" and choices_ gets Node 1 and Node 3, with All
    // nodes put in front further down; a single log needs no such entry.
    for (size_t n = 1; n <= nodes && n <= size_t(nodeNumberMax) && choices_.size() < groupNodesMax;
         n++) {
        const std::string log = nodeLogPath(board_, int(n));
        if (log.empty() || !fileExists(log))
            continue;
        logPaths_.push_back(log);
        choices_.push_back(BusyChoice{std::to_string(n), "Node " + std::to_string(n)});
        all += (all.empty() ? "" : "+") + std::to_string(n);
    }
    defaultGroup_ = all.empty() ? "1" : all;
    if (choices_.size() > 1)
        choices_.insert(choices_.begin(), BusyChoice{all, "All nodes"});
    watch(
        board_.paths.nodeFile(), [this] { refreshNodes(); }, false);
    watch(
        board_.paths.statFile(), [this] { refreshStat(); }, false);
    watch(
        board_.lastCallers, [this] { refreshCallers(); }, false);
    watch(
        board_.paths.userFile(), [this] { refreshUsers(); }, true);
    for (const std::string& log : logPaths_)
        watch(
            log, [this] { logsChanged(); }, false);
}

void BoardFigures::stop() {
    // The flag goes first so that a woken thread sees it and ends; watches_ is cleared last
    // because the threads use it until joined. Nothing sets the flag back, so threads of a later
    // start() would end at once. A watcher's callback must not call stop(), as its thread would
    // join itself.
    stopping_ = true;
    for (auto& w : watches_)
        w->interrupt();
    for (auto& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
    watches_.clear();
}
