#pragma once
// Copying settings between keys, for moving an older version's settings into the
// product key.
#include "platform/registry/Registry.h"

namespace Registry {

// Whether the key opens for reading.
bool KeyExists(HKEY root, const wchar_t* path);
// Copies every subkey, then every value, of source into destination (made when
// missing). False when either key does not open or a part failed.
bool CopyKeyTree(HKEY sourceRoot, const wchar_t* sourcePath, HKEY destinationRoot, const wchar_t* destinationPath);
// Makes each subkey of source (names and classes up to 260 characters) under
// destination with its class and copies it whole; a subkey that cannot be made
// ends the walk (false).
bool CopyKey(HKEY source, HKEY destination);
// Copies every value with its type and data; a name above 260 characters or data
// above 4096 bytes is left out.
bool CopyValues(HKEY source, HKEY destination);
// Deletes the value from the user's newPath key when the user's text under oldPath
// is not empty and equals the machine's text under oldPath without regard to case.
void DeleteUserValueIfSameAsMachine(const wchar_t* oldPath, const wchar_t* newPath, const wchar_t* name);

}
