#pragma once
// Key handles: each open HKEY names one key of one hive file, with the access it
// was opened with. The predefined roots name the root key of the hive that the
// folders give at the time of each call.
#include "platform/registry/HiveDatabase.h"
#include "platform/registry/Registry.h"

struct OpenedKey {
    HiveFile hive;
    KeyId id = RootKeyId;
    REGSAM access = 0;
};

struct HKEY__ {
    OpenedKey key;
};

// ERROR_INVALID_HANDLE for a handle that is not open.
LONG ResolveKey(HKEY handle, OpenedKey* key);
HKEY NewKeyHandle(OpenedKey key);
LONG CloseKeyHandle(HKEY handle);
