// LOG and BLOG, the log viewers, and DELL, which empties the log.
#pragma once

#include <functional>
#include <string_view>

// LOG and BLOG page with "--More--" unless paging is false from the start.
void viewLog(bool paging = true);           // LOG
void viewLogBackwards(bool paging = true);  // BLOG
void deleteLog();                           // DELL

// Where LOG and BLOG put the log's lines, without their line breaks. A line longer
// than the reading block comes in pieces, in order; lineEnds is true on its last
// piece (on the only piece of every ordinary line). An empty function restores the
// console window. Used from the main thread only.
using ListingSink = std::function<void(std::string_view piece, bool lineEnds)>;
void setListingSink(ListingSink sink);
