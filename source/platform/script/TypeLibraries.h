#pragma once
// The process-wide registry of type libraries whose constants scripts may use
// (IActiveScript::AddTypeLib). Programs register their libraries at start.
#include "platform/com/Guid.h"

#include <string>
#include <vector>

struct TypeLibraryConstant {
    std::wstring name;
    LONG value;
};

// Adds or replaces a library version's constants.
void RegisterTypeLibrary(REFGUID libid, WORD major, WORD minor, std::vector<TypeLibraryConstant> constants);
// The constants of a registered library with the same major version and at least the
// minor version asked for; TYPE_E_LIBNOTREGISTERED when there is none.
HRESULT FindTypeLibrary(REFGUID libid, WORD major, WORD minor, std::vector<TypeLibraryConstant>* constants);
