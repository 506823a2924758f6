#pragma once
// What the application object's drive and folder methods take from the machine, for
// tests to replace: the drive list (empty: the mount table with the optical drives that
// have nothing mounted) and the optical drive trays (null: the machine's).
#include "platform/devices/OpticalTrays.h"
#include "platform/fs/Drives.h"

#include <functional>
#include <vector>

struct FolderSeams {
    std::function<std::vector<Drive>()> drives;
    TrayControl* trays = nullptr;
};
