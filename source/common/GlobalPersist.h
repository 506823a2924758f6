#pragma once
// The scripts' named global bags, each one protected per-user value under
// "Software\Kelo\Lumaro\4.0\GlobalPersist", named after its bag.
#include "idl/LumaroPropertyBag.h"
#include "platform/com/ComPtr.h"

#include <map>
#include <string>

class PropertyBag;

class GlobalPersist {
public:
    // Stores the bag under its name; a bag without a name is not stored.
    static void Save(PropertyBag& bag);
    // The bag stored as name, or an empty bag without a name (PropertyBagStore).
    static void Load(const wchar_t* name, ILumaroPropertyBag** bag);
    // Every REG_BINARY value of the user's key (names up to 256 characters), loaded
    // with Load, by value name; values of other types are skipped.
    static std::map<std::wstring, ComPtr<ILumaroPropertyBag>> LoadAll();
};
