// LOG and BLOG, the log viewers, and DELL, which empties the log.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// LOG and BLOG page with "--More--" unless paging is false from the start.
void viewLog(bool paging = true);           // LOG
void viewLogBackwards(bool paging = true);  // BLOG
void deleteLog();                           // DELL

// Where LOG and BLOG put the log's lines, without their line breaks. A line longer
// than the reading block comes in pieces, in order; lineEnds is true on its last
// piece (on the only piece of every ordinary line). begin comes before a listing's
// first piece and end after its last (also after one cut short), when set. A sink
// without put restores the console window. Used from the main thread only.
struct ListingSink {
    std::function<void(std::string_view piece, bool lineEnds)> put = {};
    std::function<void()> begin = {};
    std::function<void()> end = {};
};
void setListingSink(ListingSink sink);

// The console text of one piece of a listing: a line starts in light grey, and its
// last piece ends it.
std::string listedText(std::string_view piece, bool lineStarts, bool lineEnds);
// One piece of a listing on the console window as LOG and BLOG draw it: a line's
// first piece starts a console line in light grey, the rest go on where it left the
// cursor, and the last one ends the line. For a sink that draws some listings on
// the console after all.
void printListedPiece(std::string_view piece, bool lineEnds);
