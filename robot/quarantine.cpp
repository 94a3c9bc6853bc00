#include "robot/quarantine.h"

#include <cerrno>

#include "bbbs/descript.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/startdir.h"
#include "platform/asciitext.h"
#include "platform/dirtree.h"
#include "platform/filecopy.h"
#include "robot/childlimits.h"
#include "robot/descript.h"
#include "robot/external.h"
#include "robot/programs.h"
#include "robot/state.h"
#include "robot/upload.h"

namespace {

enum class Verdict { Clean, Held, NoVerdict };
struct Rescanned {
    Verdict verdict = Verdict::NoVerdict;
    std::string why;  // the scanner table's text, or why there is no verdict
};

std::string virusDirectory() { return absoluteFromStart(cfg.virusDir); }

// A name or line from a file, fit for the console and the log: no control codes,
// no colour codes.
std::string shown(std::string_view text) {
    std::string out = logSafe(text);
    for (char& c : out)
        if (c == '`')
            c = '\'';
    return out;
}

void say(const std::string& text) { consolePrintRows(text); }

// The quarantined files: regular files with plain names, its descript.ion not among them.
std::vector<std::string> quarantinedFiles() {
    std::vector<std::string> out;
    // Without a virus directory the start directory would be taken for it.
    if (cfg.virusDir.empty())
        return out;
    for (const std::string& n : regularFileNames(virusDirectory()))
        if (uploadNameProblem(n).empty() && !equalsIgnoringCase(n, "descript.ion"))
            out.push_back(n);
    return out;
}

// The file's line in the virus directory's descript.ion (the last, the newest);
// empty when it has none.
std::string quarantineLineOf(const std::string& stored) {
    std::string content;
    if (!readWholeFile(virusDirectory() + "descript.ion", content))
        return std::string();
    auto span = findLastDescription(content, stored);
    if (!span)
        return std::string();
    std::string line = content.substr(span->begin, span->end - span->begin);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    return line;
}

// Why no scan can run now; empty when one can.
std::string scanProblem(std::string& command) {
    if (cfg.virusDir.empty())
        return "no virus directory is configured";
    if (std::string why = workDirectoryProblem(); !why.empty())
        return why;
    command = ScannerCommand();
    if (command.empty())
        return "the virus scanner is not configured";
    return std::string();
}

// One quarantined file scanned as a copy in `own`, which is empty again afterwards.
Rescanned scanCopy(const std::string& own, const std::string& stored, const std::string& command,
                   const ChildLimits& limits) {
    Rescanned r;
    if (int rc = copyRegularFile(virusDirectory() + stored, own + "/" + stored, false)) {
        r.why = "it could not be copied (error #" + IntToText(rc) + ")";
        return r;
    }
    ChildBudget budget;
    budget.what = "Virus scanner";
    budget.seconds = limits.scanSeconds;
    const ChildOutcome run = RunLimitedIn(own, splitCommandLine(command), budget);
    // A scanner that found nothing to scan says "clean" of nothing: the copy must
    // still be there (whatever empties the work directory meanwhile takes it too).
    if (pathKind(own + "/" + stored) != PathKind::File)
        r.why = "its copy was gone when the scanner ended";
    if (!emptyDirectoryTree(own) && r.why.empty())
        r.why = "the rescan's directory could not be emptied";
    if (!r.why.empty() || !run.answered() || quitFlag) {
        if (r.why.empty())
            r.why = quitFlag ? "the scan was stopped" : "the virus scanner gave no answer";
        return r;
    }
    const std::string entry = ScanResultEntry(run.exitCode);
    if (entry.empty()) {
        r.why = "the virus scanner returned unknown error level " + IntToText(run.exitCode);
        return r;
    }
    const ScanAction a = scanEntryFields(entry);
    if (a.action < 0 || a.action > 2) {
        r.why = "unknown action " + IntToText(a.action) + " in the virus scanner configuration";
        return r;
    }
    r.verdict = a.action == 0 ? Verdict::Clean : Verdict::Held;
    r.why = a.description;
    return r;
}

// The rescan's own directory inside the work directory, removed when it goes.
class OwnDirectory {
public:
    OwnDirectory() : path_(makeOwnDirectory(workDirectoryPath(), "rescan.")) {}
    ~OwnDirectory() {
        if (!path_.empty() && !removeDirectoryTree(path_))
            logLineF(" `4*** `fRescan directory \"" + shown(path_) +
                     "\" could not be removed `4***");
    }
    OwnDirectory(const OwnDirectory&) = delete;
    OwnDirectory& operator=(const OwnDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Scans the files one by one; empty results for those not reached (a stop).
std::vector<Rescanned> scanAll(const std::vector<std::string>& files, const std::string& command,
                               std::string& problem) {
    std::vector<Rescanned> out(files.size());
    OwnDirectory own;
    if (own.path().empty()) {
        problem = "no directory of its own could be made in the work directory \"" +
                  workDirectoryPath() + "\"";
        return out;
    }
    const ChildLimits limits = currentChildLimits();
    for (size_t i = 0; i < files.size() && !quitFlag; i++)
        out[i] = scanCopy(own.path(), files[i], command, limits);
    return out;
}

// A clean file with the quarantine line that tells its story, as BBBS shows it.
void listClean(const std::string& stored) {
    say("  " + shown(stored));
    const std::string line = quarantineLineOf(stored);
    if (line.empty()) {
        say("      (no line in the virus directory's descript.ion)");
        return;
    }
    for (const std::string& l : descriptionShownLines(line))
        say("      " + shown(l));
}

void couldNotRescan(const std::string& why) {
    ConsolePrint(Target::Console, "`fNo rescan: " + shown(why) + ".\r\n");
    logLineF(" `4*** `fVirus directory not rescanned: " + shown(why) + " `4***");
}

// The file in the virus directory that the SysOp names: that name, else the one
// name that equals it with A-Z folded.
std::string quarantinedNamed(const std::string& name) {
    std::vector<std::string> folded;
    for (const std::string& f : quarantinedFiles()) {
        if (f == name)
            return f;
        if (equalsIgnoringCase(f, name))
            folded.push_back(f);
    }
    return folded.size() == 1 ? folded[0] : std::string();
}

Answer releaseRefused(const std::string& why) {
    // The scanner table's texts bring their own full stop.
    ConsolePrint(Target::Console,
                 "`fNot released: " + shown(why) + (why.ends_with('.') ? "\r\n" : ".\r\n"));
    return Answer::CouldNot;
}

// Moves the file back without ever overwriting one: the copy is made only where no
// file of that name is, and the quarantined file goes only once the copy is whole.
std::string moveBack(const std::string& stored, const std::string& target) {
    const std::string from = virusDirectory() + stored;
    if (int rc = copyRegularFile(from, target, false))
        return rc == EEXIST
                   ? "a file \"" + target + "\" is already there"
                   : "it could not be copied to \"" + target + "\" (error #" + IntToText(rc) + ")";
    if (!removeFile(from)) {
        (void)removeFile(target);  // the quarantined file stays: no second copy either
        return "\"" + from + "\" could not be removed from the virus directory";
    }
    return std::string();
}

}  // namespace

Answer quarantineRescan() {
    std::string command;
    if (std::string why = scanProblem(command); !why.empty()) {
        couldNotRescan(why);
        return Answer::CouldNot;
    }
    const std::vector<std::string> files = quarantinedFiles();
    if (files.empty()) {
        say("The virus directory \"" + shown(virusDirectory()) + "\" holds no file to rescan.");
        return Answer::Done;
    }
    std::string problem;
    const std::vector<Rescanned> results = scanAll(files, command, problem);
    if (!problem.empty()) {
        couldNotRescan(problem);
        return Answer::CouldNot;
    }
    size_t clean = 0, held = 0, unscanned = 0;
    for (size_t i = 0; i < files.size(); i++) {
        const Rescanned& r = results[i];
        if (r.verdict == Verdict::Clean)
            clean++;
        else if (r.verdict == Verdict::Held)
            held++;
        else
            unscanned++;
        if (r.verdict != Verdict::Clean)
            logLineF(" `7Rescan: `f\"" + shown(files[i]) + "\"`7 " +
                     (r.verdict == Verdict::Held ? "stays in quarantine: " : "not rescanned: ") +
                     shown(r.why));
    }
    say("Rescanned the virus directory \"" + shown(virusDirectory()) + "\":");
    say(IntToText(static_cast<int32_t>(clean)) + " found clean, " +
        IntToText(static_cast<int32_t>(held)) + " still held, " +
        IntToText(static_cast<int32_t>(unscanned)) + " without a verdict.");
    logLineF(" `7Virus directory rescanned: " + IntToText(static_cast<int32_t>(clean)) +
             " clean, " + IntToText(static_cast<int32_t>(held)) + " held, " +
             IntToText(static_cast<int32_t>(unscanned)) + " without a verdict.");
    if (clean) {
        say("Found clean now; RELEASE NAME puts one back into the upload directory:");
        for (size_t i = 0; i < files.size(); i++)
            if (results[i].verdict == Verdict::Clean)
                listClean(files[i]);
    }
    return unscanned ? Answer::CouldNot : Answer::Done;
}

Answer quarantineRelease(const std::string& name) {
    const std::string stored = quarantinedNamed(name);
    if (stored.empty())
        return releaseRefused("the virus directory holds no file \"" + name + "\"");
    const std::string line = quarantineLineOf(stored);
    // A file with no line of its own goes back under its name, without a description.
    const QuarantineStory story =
        line.empty() ? QuarantineStory{stored, std::string()} : quarantineStoryOf(line);
    if (!uploadNameProblem(story.uploadName).empty())
        return releaseRefused("its quarantine line names no plain file name to upload it under");
    const std::string upDir = absoluteFromStart(bbbs.bbbsUploadTmpDir);
    const std::string target = upDir + story.uploadName;
    if (pathKind(target) != PathKind::Missing)
        return releaseRefused("a file \"" + target + "\" is already there; \"" + stored +
                              "\" stays in quarantine");
    // Judged again now: what was clean at the rescan must still be clean.
    std::string command;
    if (std::string why = scanProblem(command); !why.empty())
        return releaseRefused(why);
    std::string problem;
    const Rescanned r = scanAll({stored}, command, problem).front();
    if (!problem.empty())
        return releaseRefused(problem);
    if (r.verdict != Verdict::Clean)
        return releaseRefused("the virus scanner does not find \"" + stored + "\" clean: " + r.why);
    if (std::string why = moveBack(stored, target); !why.empty()) {
        logLineF(" `4*** `f\"" + shown(stored) + "\" not released: " + shown(why) + " `4***");
        return releaseRefused(why);
    }
    const bool described = putDescription(upDir, story.uploadName, story.previous);
    // The file is out of quarantine: its line there would tell a story no longer true.
    (void)replaceDescription(virusDirectory(), stored, std::string());  // logs its own failure
    logLineF(" `7Released `f\"" + shown(stored) + "\"`7 from the virus directory to `f\"" +
             shown(target) + "\"`7.");
    say("Released \"" + shown(stored) + "\" to \"" + shown(target) + "\"" +
        (story.previous.empty() ? " (it had no description)."
         : described            ? " with its description."
                                : "."));
    if (!described) {
        logLineF(" `4*** `fThe description of \"" + shown(target) +
                 "\" could not be put back `4***");
        say("Its description could not be put back into \"" + shown(upDir) + "descript.ion\".");
    }
    return Answer::Done;
}
