#pragma once
// Trees of copies of a few generated files, for the benchmarks that read many files.
#include <string>
#include <vector>

namespace bench {

// Copies the file into the folder (made when missing) as 0<extension>, 1<extension>...
// and appends the copies' paths.
void AddCopies(const std::string& file, const std::string& folder, const std::string& extension, int copies,
               std::vector<std::wstring>& paths);

} // namespace bench
