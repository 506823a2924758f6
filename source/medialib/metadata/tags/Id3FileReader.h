#pragma once
// id3lib's reader over a media file opened with the tag readers' open. The position
// is kept here and stays between 0 and the size taken at open, because id3lib's
// remaining-bytes arithmetic is unsigned.
#include <id3/reader.h>

#include <string_view>

#include "platform/com/HResult.h"
#include "platform/com/UniqueFd.h"

class Id3FileReader : public ID3_Reader {
public:
    // Sets *busy for a file that is still being written.
    HRESULT Open(std::wstring_view path, int* busy);

    void close() override;
    pos_type getBeg() override { return 0; }
    pos_type getEnd() override { return size_; }
    pos_type getCur() override { return position_; }
    // Absolute; a position past the end stands at the end.
    pos_type setCur(pos_type position) override;
    // The next byte without passing it; 0 at the end.
    int_type peekChar() override;
    size_type readChars(char buffer[], size_type length) override;
    size_type readChars(char_type buffer[], size_type length) override;

private:
    UniqueFd file_;
    pos_type size_ = 0;
    pos_type position_ = 0;
};
