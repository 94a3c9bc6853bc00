#include "robot/listing.h"

#include "common/console.h"
#include "robot/state.h"

size_t readAt(FileHandle& h, int64_t offset, char* buf, size_t n) {
    if (!h.seek(offset))
        return 0;
    size_t got = 0;
    while (got < n) {
        // One read may return less than asked, so the loop goes on until n bytes, the end or an
        // error.
        ssize_t r = h.readSome(buf + got, n - got);
        if (r <= 0)
            break;
        got += static_cast<size_t>(r);
    }
    return got;
}

bool pageOn(bool& paging, int line) {
    if (quitFlag)
        return false;
    if (!paging)
        return true;
    int key = MorePause(line);
    if (key == 'N' || key == 'Q')
        return false;
    if (key == 'C')
        paging = false;
    return true;
}
