#include "medialib/metadata/TagFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/fs/FileBusy.h"
#include "platform/text/Utf.h"

UniqueFd OpenTagFile(std::wstring_view path, int* busy, std::int64_t* size)
{
    // Non-blocking, so that a FIFO carrying a media name cannot stall the reader.
    UniqueFd file(::open(WideToUtf8(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (!file || ::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return UniqueFd();
    if (IsOpenFileBusy(file.Get())) {
        if (busy)
            *busy = 1;
        return UniqueFd();
    }
    if (size)
        *size = status.st_size;
    return file;
}
