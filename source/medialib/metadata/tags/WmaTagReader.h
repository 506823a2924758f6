#pragma once
// The header attributes of Windows Media files (WMA, WMV, ASF) into a media record:
// texts, names, the cover picture, the CD identifier, ratings, the media class and
// the file's duration and bitrate.
#include <string>
#include <string_view>

#include "medialib/metadata/tags/AsfHeader.h"

struct MediaInfo;
struct ResourceInfo;

class WmaTagReader {
public:
    ~WmaTagReader() { Close(); }

    // 1 when the file is an ASF file whose header was read, else 0 with the record
    // untouched. Sets *busy when the file is still being written.
    int Read(const std::wstring& path, MediaInfo* info, int* busy);
    // The values of the picture attribute in order: the first front cover (type 3) or
    // other picture (type 0) becomes the art and ends the search, whether or not it
    // converts.
    void ReadPicture(std::wstring_view name, const std::wstring& path, ResourceInfo& art) const;
    // Forgets the header read last.
    void Close();

private:
    // Every value of a name through the name-list rule.
    void ReadNameList(std::wstring_view name, std::vector<std::wstring>& list) const;

    AsfHeader header_;
};
