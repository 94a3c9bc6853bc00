#include "robot/descript.h"

#include "bbbs/descript.h"
#include "common/config.h"
#include "common/console.h"
#include "common/convert.h"
#include "common/datafile.h"
#include "common/startdir.h"
#include "platform/cp437.h"
#include "platform/dirtree.h"
#include "platform/filecopy.h"
#include "platform/replace.h"

namespace {

constexpr int rewriteAttempts = 5;
std::function<void()> beforeReplace;  // tests

// The whole file under the data-file rule; a missing file is made empty first.
bool readDescriptFile(const std::string& path, const char* mode, std::string& content) {
    FileHandle h = OpenDataFile(path, mode, Flavour::Fatal, true);
    content.clear();
    return h && h.readToEnd(content);
}

[[nodiscard]] bool appendLine(const std::string& path, const std::string& line) {
    FileHandle h;
    if (fileCreateKeep(path, h) != FileError::None || !h.seekEnd())
        return false;
    std::string bytes = line + "\r\n";
    return h.writeAll(bytes.data(), bytes.size());
}

void logCopyFailure(int rc, const std::string& path) {
    logLineF(" `4*** `fDosCopy error #" + IntToText(rc) + " at FUTIL://copy2virusdir `4***");
    ConsolePrint(Target::Log, "      `f" + logSafe(fileNameToCp437(path)) +
                                  " still exists, remove it manually!\r\n");
}

// The first name of the upload that is not taken in the virus directory.
std::string quarantineName(const std::string& virusDir, const std::string& name) {
    for (int attempt = 0;; attempt++) {
        std::string candidate = quarantineCandidate(name, attempt);
        if (pathKind(virusDir + candidate) == PathKind::Missing)
            return candidate;
    }
}

// The upload's previous description, its line taken out of BBBS's descript.ion.
std::string takePreviousDescription(const std::string& name) {
    std::string content;
    const std::string dir = absoluteFromStart(bbbs.bbbsUploadTmpDir);
    if (!readDescriptFile(dir + "descript.ion", "wt", content))
        return std::string();
    auto span = findFirstDescription(content, name);
    if (!span)
        return std::string();
    std::string previous = descriptionIn(content, *span);
    (void)replaceDescription(dir, name, std::string());  // logs its own failure
    return previous;
}

}  // namespace

std::string readDescriptionText(const std::string& path) {
    std::string bytes;
    if (readRegularFilePrefix(path, dizReadLimit, bytes) != 0)
        return std::string();
    return descriptionFromDiz(bytes);
}

bool replaceDescription(const std::string& dir, const std::string& name, const std::string& text) {
    const std::string path = dir + "descript.ion";
    for (int attempt = 0; attempt < rewriteAttempts; attempt++) {
        std::string content;
        if (!readDescriptFile(path, "wb", content))
            return false;
        auto span = findLastDescription(content, name);
        if (!span)
            return true;
        std::string updated = replaceDescriptionLine(content, *span, text);
        if (beforeReplace)
            beforeReplace();
        // BBBS appends without a lock: a size that changed since our read means a
        // line came in, and the rewrite starts over from the new content.
        if (fileSize(path) != static_cast<int64_t>(content.size()))
            continue;
        if (replaceFile(path, updated) == FileError::None)
            return true;
        logLineF(" `4*** `fCan't rewrite \"" + logSafe(path) + "\" `4***");
        return false;
    }
    logLineF(" `4*** `f\"" + logSafe(path) + "\" keeps changing; description not written `4***");
    return false;
}

void descriptSetBeforeReplaceHook(std::function<void()> hook) { beforeReplace = std::move(hook); }

bool moveToQuarantine(const std::string& name, const std::string& reason) {
    const std::string upload = absoluteFromStart(bbbs.bbbsUploadTmpDir) + name;
    const std::string virusDir = absoluteFromStart(cfg.virusDir);
    // When it cannot be made, the copy below fails and says so.
    (void)makeDirectories(virusDir);
    std::string stored = quarantineName(virusDir, name);
    // The upload and its description are touched only once its copy is safe: a
    // quarantine that fails leaves everything as it was.
    if (int rc = copyRegularFile(upload, virusDir + stored, false)) {
        logCopyFailure(rc, upload);
        return false;
    }
    if (!removeFile(upload)) {
        (void)removeFile(virusDir +
                         stored);  // a copy left in quarantine harms nothing; the upload stays
        logLineF(" `4*** `f\"" + logSafe(fileNameToCp437(upload)) +
                 "\" could not be removed from the upload directory `4***");
        return false;
    }
    std::string previous = takePreviousDescription(name);
    // The reason line is a note for the SysOp: the upload is in quarantine even when
    // the line cannot be written.
    (void)appendLine(virusDir + "descript.ion", quarantineLine(stored, reason, name, previous));
    return true;
}

bool putDescription(const std::string& dir, const std::string& name,
                    const std::string& description) {
    if (description.empty())
        return true;
    const std::string line = name + " " + description;
    std::string content;
    if (!readDescriptFile(dir + "descript.ion", "wb", content))
        return false;
    if (findLastDescription(content, name))
        return replaceDescription(dir, name, line);
    // Appended in place, as BBBS appends: a rewrite could lose a line it adds meanwhile.
    return appendLine(dir + "descript.ion", line);
}
