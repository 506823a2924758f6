#pragma once
// A directory stream that closes itself.
#include <dirent.h>

#include <memory>

struct DirCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

using UniqueDir = std::unique_ptr<DIR, DirCloser>;
