#include "medialib/metadata/tags/DvrMsTagReader.h"

#include "medialib/metadata/MediaInfo.h"
#include "medialib/metadata/TagText.h"
#include "medialib/metadata/tags/AsfAttributeReads.h"

int DvrMsTagReader::Read(const std::wstring& path, MediaInfo* info, int* busy)
{
    AsfHeader header;
    if (FAILED(header.Open(path, busy)))
        return 0;
    std::wstring title;
    std::wstring subtitle;
    ReadAsfText(header, L"Title", title);
    ReadAsfText(header, L"WM/SubTitle", subtitle);
    if (title.empty())
        title = std::move(subtitle);
    else if (!subtitle.empty())
        title += L" : " + subtitle;
    if (!title.empty()) {
        info->title = std::move(title);
        info->titleFromName = 1;
    }
    if (ReadAsfText(header, L"WM/MediaOriginalBroadcastDateTime", info->date))
        CompleteTagDate(info->date);
    ReadAsfText(header, L"WM/Genre", info->genre);
    ReadAsfText(header, L"WM/ParentalRating", info->rating);
    ReadAsfMediaClass(header, info->upnpClass);
    ReadAsfDurationAndBitrate(header, info->resource);
    return 1;
}
