#include "FileCopies.h"

#include <filesystem>

#include "platform/text/Utf.h"

namespace bench {

void AddCopies(const std::string& file, const std::string& folder, const std::string& extension, int copies,
               std::vector<std::wstring>& paths)
{
    std::filesystem::create_directories(folder);
    for (int copy = 0; copy < copies; ++copy) {
        const std::string target = folder + "/" + std::to_string(copy) + extension;
        std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing);
        paths.push_back(Utf8ToWide(target));
    }
}

} // namespace bench
