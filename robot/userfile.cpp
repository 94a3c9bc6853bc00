#include "robot/userfile.h"

#include "bbbs/user.h"
#include "common/convert.h"
#include "common/boardpaths.h"

FileHandle openUserFile(Flavour flavour) {
    return OpenDataFileReadOnly(boardPaths().userFile(), "wb", flavour);
}

int32_t findUserIndex(const std::string& name) {
    FileHandle file = openUserFile(Flavour::GiveUp);
    if (!file)
        return -1;
    return findUserIndexInFile(file, UpperCase(name));
}
