#pragma once
// What the application object's drive and folder methods take from the machine, for
// tests to replace: the drive list (empty: the mount table).
#include "platform/fs/Drives.h"

#include <functional>
#include <vector>

struct FolderSeams {
    std::function<std::vector<Drive>()> drives;
};
