#pragma once
// Writing profile ("*.ini") files: "[section]" lines, each followed by its
// "key=value" lines, in UTF-8. Sections and keys compare without regard to ASCII
// case and keep the order in which they first appeared; other lines (comments,
// blanks) stay as they are.
#include "platform/com/HResult.h"

// Sets key=value in the section: an existing key is replaced in place, a new key
// goes after the section's last key, a new section at the end of the file. The
// file (and no folder) is created when missing, and replaced whole through a
// temporary file, so a reader never sees half of it. FALSE with the Windows
// error in GetLastError when it cannot be read or written; the section, key and
// value must not be null.
BOOL WritePrivateProfileStringW(const wchar_t* section, const wchar_t* key, const wchar_t* value,
                                const wchar_t* fileName);
