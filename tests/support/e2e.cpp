#include "support/e2e.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "common/configload.h"
#include "common/process.h"

#ifdef KX_E2E_GTEST
#include <gtest/gtest.h>
#endif

void e2eFailure(const std::string& what) {
#ifdef KX_E2E_GTEST
    ADD_FAILURE() << what;
#else
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
#endif
}

int runCommand(const std::string& cmd, std::string* out) {
    FILE* f = popen(cmd.c_str(), "r");
    if (!f)
        return -1;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;)
        if (out)
            out->append(buf, n);
    return pclose(f);
}

Board::Board(const std::string& initArgs) {
    std::string cmd = testBinary("bbsim") + " init " + dir.path() +
                      (initArgs.empty() ? "" : " " + initArgs) + " >/dev/null";
    if (runCommand(cmd) != 0)
        e2eFailure("failed: " + cmd);
}

std::string Board::bbsim(const std::string& args) const {
    std::string out;
    int status = runCommand(testBinary("bbsim") + " " + args + " --board '" + dir.path() + "' 2>&1", &out);
    return status == 0 ? out : out + "<failed>";
}

bool Board::simOk(const std::string& args) const {
    std::string out = bbsim(args);
    if (out.find("<failed>") == std::string::npos)
        return true;
    e2eFailure("bbsim " + args + ": " + out);
    return false;
}

void Board::configure(const std::string& at, const std::function<void(Config&)>& change,
                      const std::string& from) {
    const std::string saved = startDirectory();
    setStartDirectory(from.empty() ? at : from);
    LoadConfigForEditor();
    change(cfg);
    if (!SaveConfigTo(at + "kxcfg3.000"))
        e2eFailure("can't save " + at + "kxcfg3.000");
    setStartDirectory(saved);
}

bool startRobot(PtyProgram& p, const std::string& workDir, const RobotOptions& options) {
    PtyOptions o;
    o.argv = {testBinary("ambro")};
    o.workDir = workDir;
    o.cols = options.cols, o.rows = options.rows;
    o.env.push_back({"KX_SOUND", options.sound});
    if (!options.clock.empty())
        o.env.push_back({"KX_CLOCK", options.clock});
    o.env.insert(o.env.end(), options.env.begin(), options.env.end());
    std::string err;
    if (!p.start(o, &err)) {
        e2eFailure("can't start ambro: " + err);
        return false;
    }
    return !options.waitForPrompt || p.waitForText("Kestrix/2>", 5000);
}

std::vector<std::string> splitLines(const std::string& text, const std::string& eol) {
    std::vector<std::string> out;
    size_t pos = 0;
    for (size_t end; (end = text.find(eol, pos)) != std::string::npos; pos = end + eol.size())
        out.push_back(text.substr(pos, end - pos));
    return out;
}

std::vector<std::string> logLines(const std::string& path) {
    const std::string bytes = readBytes(path);
    std::vector<std::string> lines = splitLines(bytes, "\r\n");
    size_t used = 0;
    for (const std::string& l : lines)
        used += l.size() + 2;
    // Shown rather than dropped, so that a comparison with the last line fails.
    if (used < bytes.size())
        lines.push_back(bytes.substr(used) + "<no CRLF>");
    return lines;
}

std::vector<std::string> logTexts(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& l : logLines(path))
        out.push_back(l.size() > 7 ? l.substr(7) : l);
    return out;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void findTestBinaries() {
    if (std::getenv("KX_TEST_BIN"))
        return;
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
    dir = dir.substr(0, dir.rfind('/'));  // .../bench
    setenv("KX_TEST_BIN", dir.substr(0, dir.rfind('/')).c_str(), 1);
}
