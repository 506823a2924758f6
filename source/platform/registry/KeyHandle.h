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
    // The most access a key opened below this one is given: KEY_READ under
    // HKEY_CLASSES_ROOT, whatever its opener asks for.
    REGSAM ceiling = KEY_ALL_ACCESS;
};

struct HKEY__ {
    OpenedKey key;
};

// ERROR_INVALID_HANDLE for a handle that is not open.
LONG ResolveKey(HKEY handle, OpenedKey* key);
HKEY NewKeyHandle(OpenedKey key);
LONG CloseKeyHandle(HKEY handle);
