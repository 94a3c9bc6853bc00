// The terminfo question asked before the terminal is taken over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "platform/terminfo.h"

TEST(Terminfo, TerminalsWithoutCursorAddressingOrAnEntryAreNotUsable) {
    // /dev/null is no terminal, so the verdicts have to come from the terminal names. The usable
    // names need entries in the machine's terminfo database; "dumb" has an entry too but no cursor
    // movement, which is a different verdict from having no entry.
    int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const struct {
        const char* term;
        TerminfoVerdict verdict;
    } cases[] = {
        {"xterm-256color", TerminfoVerdict::Usable},
        {"xterm", TerminfoVerdict::Usable},
        {"screen", TerminfoVerdict::Usable},
        {"linux", TerminfoVerdict::Usable},
        {"vt100", TerminfoVerdict::Usable},
        {"dumb", TerminfoVerdict::NoCursorAddressing},
        {"no-such-terminal", TerminfoVerdict::Unknown},
        {"", TerminfoVerdict::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(terminfoVerdict(c.term, fd), c.verdict) << '"' << c.term << '"';
    close(fd);
}
