#pragma once
// Files for fuzz inputs. FuzzMemoryFile: a fuzz input as a file that lives only in memory, opened read-only through
// "/proc/self/fd/N", so that the readers' own open and reads run. Readers take a file
// that another process writes, or that was written in the last 2 seconds, for busy: so
// the writable descriptor is closed before the read, and the file's time is set back.
// The path is empty when the file cannot be made. FuzzScratchFolder: an empty folder of
// the process's own for inputs that are several files, removed at exit. SplitFuzzInput:
// the parts of an input between its marks.
#include "platform/com/UniqueFd.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class FuzzMemoryFile {
public:
    explicit FuzzMemoryFile(std::span<const std::uint8_t> bytes)
    {
        UniqueFd writable(::memfd_create("lumaro-fuzz-input", MFD_CLOEXEC));
        if (!writable)
            return;
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t count = ::write(writable.Get(), bytes.data() + written, bytes.size() - written);
            if (count <= 0)
                return;
            written += static_cast<std::size_t>(count);
        }
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ::futimens(writable.Get(), old);
        readable_.Reset(::open(("/proc/self/fd/" + std::to_string(writable.Get())).c_str(), O_RDONLY | O_CLOEXEC));
        if (readable_)
            path_ = L"/proc/self/fd/" + std::to_wstring(readable_.Get());
    }

    const std::wstring& Path() const { return path_; }

private:
    UniqueFd readable_;
    std::wstring path_;
};

// The process's scratch folder, emptied: a target writes its input's files there. The
// path outlives the static destructors, so the removal at exit can still use it.
inline const std::filesystem::path& FuzzScratchFolder()
{
    static const std::filesystem::path* const folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumaro-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(*folder, error);
        });
        return made;
    }();
    for (const auto& entry : std::filesystem::directory_iterator(*folder))
        std::filesystem::remove_all(entry.path());
    return *folder;
}

inline std::vector<std::string_view> SplitFuzzInput(std::string_view text, std::string_view mark)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(mark);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + mark.size());
    }
}
