// The prepared views: each made once from the file it comes from and kept until a
// change notice on that file says it is stale, so that a request costs only what
// sending a prepared answer costs. Watchers (one thread per file, waiting on its
// change notices) remake a view and then tell the listener, which pushes it to the
// open event streams.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kxweb/board.h"
#include "kxweb/views.h"

class FileWatch;

enum class Section { Nodes, Today, Week, Callers, Age, Horo };
constexpr size_t sectionCount = 6;
const char* sectionName(Section s);
// The event-stream message of a view: its name as the event, its version, HTML and
// JSON as one line of data.
std::string streamEvent(Section s, uint64_t version, const ViewText& text);

// A view as it was made, with the version it has had since the start (1 on).
struct PreparedView {
    uint64_t version = 0;
    ViewText text;
    std::string event;  // the event-stream message that brings it to an open page
};

class BoardFigures {
public:
    BoardFigures(BoardFiles board, ViewOptions options, std::string boardName);
    ~BoardFigures();
    BoardFigures(const BoardFigures&) = delete;
    BoardFigures& operator=(const BoardFigures&) = delete;

    // Called after a section was made again, on the watcher's thread.
    void setListener(std::function<void(Section)> listener);
    // Starts watching the board's files; the views are made before it returns.
    void start();
    void stop();

    std::shared_ptr<const PreparedView> view(Section s) const;
    // The busy hours of a group ("1+2"), made when first asked for and kept until a
    // node log changes; the default group is every node that has a log.
    std::shared_ptr<const PreparedView> busy(const std::string& group);
    const std::string& defaultGroup() const { return defaultGroup_; }
    // The whole page for a group, made from the prepared pieces.
    std::shared_ptr<const std::string> page(const std::string& group);

    // Each source read again and its views made (what a change notice does).
    void refreshNodes();
    void refreshStat();
    void refreshCallers();
    void refreshUsers();
    void logsChanged();

private:
    void publish(Section s, ViewText text);
    void watch(const std::string& path, std::function<void()> onChange, bool daily);

    BoardFiles board_;
    ViewOptions options_;
    std::string boardName_;
    std::vector<BusyChoice> choices_;
    std::string defaultGroup_;
    std::vector<std::string> logPaths_;

    mutable std::mutex m_;
    std::array<std::shared_ptr<const PreparedView>, sectionCount> views_;
    uint64_t versions_ = 0;  // every section's changes, for the page
    std::map<std::string, std::shared_ptr<const PreparedView>> busy_;
    uint64_t busyVersion_ = 0;
    std::map<std::string, std::pair<uint64_t, std::shared_ptr<const std::string>>> pages_;
    std::function<void(Section)> listener_;

    std::mutex busyMakeMutex_;  // one busy figure made at a time
    std::atomic<bool> stopping_{false};
    std::vector<std::unique_ptr<FileWatch>> watches_;
    std::vector<std::thread> threads_;
};
