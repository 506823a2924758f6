#pragma once
// A media file's ".mmd" side-car: an XML file of the same base name beside it that
// supplies the title, genre, album, year, artists, decoder choice and aspect ratio.
// It is the user's file, read through the safe DOM (no DTD, no entities, no network,
// a size cap); a file that does not load changes nothing.
#include "LumaroMediaScan/SideCarValues.h"

#include <string>

struct MediaInfo;

// The side-car path: the media path with its extension replaced by ".mmd".
std::wstring SideCarPath(const std::wstring& mediaPath);

// Reads the side-car of the media file, when there is one, into the record and the
// values. An element that is missing or empty leaves what the tags gave. The year is
// completed to a date; "photoalbum" wins over "album"; every "artist" element's names
// join the sorted artist list. "avitype" is a leading integer, "aspect" a decimal
// number in the C locale.
void ReadMmdFile(const std::wstring& mediaPath, SideCarValues* values, MediaInfo* info);
