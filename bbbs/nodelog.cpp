/*
 * Builds one log line in the column layout that parseNodeLogLine splits.
 */
#include "bbbs/nodelog.h"

std::string nodeLogLineText(std::string_view date, std::string_view time, NodeLogEvent event,
                            std::string_view rest) {
    // Each word is six characters wide, so the rest starts at the same column for every event.
    const char* word = event == NodeLogEvent::Login    ? "Login:"
                       : event == NodeLogEvent::Logout ? "Logout"
                                                       : "      ";
    std::string s(date);
    s += ' ';
    s += time;
    s += ' ';
    s += word;
    if (!rest.empty()) {
        s += ' ';
        s += rest;
    }
    return s;
}
