#include "medialib/metadata/tags/Id3FileReader.h"

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <limits>

#include "medialib/metadata/TagFile.h"

HRESULT Id3FileReader::Open(std::wstring_view path, int* busy)
{
    std::int64_t size = 0;
    file_ = OpenTagFile(path, busy, &size);
    if (!file_)
        return E_FAIL;
    // id3lib counts in 32 bits; a larger file is read as its first 4 GiB.
    constexpr auto kLargest = std::numeric_limits<pos_type>::max();
    size_ = size > static_cast<std::int64_t>(kLargest) ? kLargest : static_cast<pos_type>(size);
    position_ = 0;
    return S_OK;
}

void Id3FileReader::close()
{
    file_.Reset();
}

ID3_Reader::pos_type Id3FileReader::setCur(pos_type position)
{
    position_ = position < size_ ? position : size_;
    return position_;
}

ID3_Reader::int_type Id3FileReader::peekChar()
{
    char_type byte = 0;
    if (position_ >= size_ || ::pread(file_.Get(), &byte, 1, position_) != 1)
        return 0;
    return byte;
}

ID3_Reader::size_type Id3FileReader::readChars(char buffer[], size_type length)
{
    return readChars(reinterpret_cast<char_type*>(buffer), length);
}

ID3_Reader::size_type Id3FileReader::readChars(char_type buffer[], size_type length)
{
    const size_type wanted = length < size_ - position_ ? length : size_ - position_;
    size_type done = 0;
    while (done < wanted) {
        const ssize_t count = ::pread(file_.Get(), buffer + done, wanted - done, static_cast<off_t>(position_) + done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            // The file ended early (it shrank since the open): what is left is the end,
            // so that id3lib's loops over the remaining bytes stop.
            size_ = position_ + done;
            break;
        }
        done += static_cast<size_type>(count);
    }
    position_ += done;
    return done;
}
