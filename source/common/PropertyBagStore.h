#pragma once
// Property bags kept encrypted in the registry (REG_BINARY values): per user in the
// user's hive, machine-wide in the machine hive through the machine-settings component
// (created elevated, so only an elevated caller's save takes effect). Persistence
// never reports a failure: a save that fails leaves the previous value, and a value
// that is missing or cannot be decrypted loads as an empty bag without a name.
#include "idl/LumaroPropertyBag.h"

class PropertyBagStore {
public:
    // Serialises, encrypts (the value name is the data description) and stores the bag
    // as the value `name` under `key`.
    static void SaveProtected(const wchar_t* key, const wchar_t* name, bool perUser, ILumaroPropertyBag* bag);
    // The bag stored under key\name, called `name`, with what could be read of it (a
    // damaged value stops the load where it breaks). Per user the user's value comes
    // first and the machine's when the user has none; machine-wide only the machine's.
    // *bag is null only when no bag can be made at all.
    static void LoadProtected(const wchar_t* key, const wchar_t* name, bool perUser, ILumaroPropertyBag** bag);
};
