#pragma once
// The attribute reads that the Windows Media and the recorded-television readers
// share.
#include <string>
#include <string_view>

#include "medialib/metadata/tags/AsfHeader.h"

struct MediaInfo;
struct ResourceInfo;

// A string attribute into target, trimmed of white space at both ends; an absent one
// leaves target alone. True when it was there.
bool ReadAsfText(const AsfHeader& header, std::wstring_view name, std::wstring& target);

// "WM/MediaClassPrimaryID" and "WM/MediaClassSecondaryID" (all zero when absent) into
// the class: music track, music video clip, video item or audio item; other classes
// leave it alone.
void ReadAsfMediaClass(const AsfHeader& header, std::wstring& upnpClass);

// "Duration" and "Bitrate" into the file's resource, 0 when absent.
void ReadAsfDurationAndBitrate(const AsfHeader& header, ResourceInfo& resource);
