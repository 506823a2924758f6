#pragma once
// Orders of name tables, for std::qsort and std::bsearch: records whose first field is
// a `const wchar_t*` name, compared without regard to the case of ASCII letters.
// Both return <0, 0 or >0.

// Two records, by their names.
int CompareNameNoCase(const void* record1, const void* record2);
// A key (a `const wchar_t*`, passed as the name itself) against a record's name.
int FindNameNoCase(const void* key, const void* record);
