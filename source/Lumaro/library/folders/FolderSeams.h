#pragma once
// What the application object's drive and folder methods take from the machine, for
// tests to replace: the drive list (empty: the mount table with the optical drives that
// have nothing mounted), the optical drive trays (null: the machine's) and where the
// reconnection of network shares looks.
#include "platform/devices/OpticalTrays.h"
#include "platform/fs/Drives.h"
#include "platform/shell/NetworkReconnect.h"

#include <functional>
#include <vector>

struct FolderSeams {
    std::function<std::vector<Drive>()> drives;
    TrayControl* trays = nullptr;
    NetworkReconnectSources reconnect;
};
