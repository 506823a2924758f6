#pragma once
// A fixed table of {name, value} rows with an index sorted by name, searched by name.
// Names compare by code unit, case-sensitively; a null name sorts before every other.
#include <cstdint>
#include <span>
#include <vector>

struct NameTableRow {
    const wchar_t* name;
    int32_t value;
};

// The order of names in every index and search of the input tables and maps.
bool NameLess(const wchar_t* left, const wchar_t* right);

class NameTable {
public:
    // Indexes the rows, which must outlive the table.
    void Build(std::span<const NameTableRow> rows);
    // The row with exactly this name, or null.
    const NameTableRow* Find(const wchar_t* name) const;

private:
    std::vector<const NameTableRow*> index_;
};
