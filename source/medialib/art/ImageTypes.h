#pragma once
// Picture extensions: the side-car pictures searched beside a media file, and the
// image types that a picture resource can be given without the file-type table.
#include <array>
#include <string>
#include <string_view>

#include "platform/com/HResult.h"

// In the order they are tried; ".png" is not among them.
inline constexpr std::array<std::wstring_view, 3> kPictureExtensions = {L".jpg", L".gif", L".bmp"};

// 1 when the extension (with its dot) is one of kPictureExtensions, ignoring case.
int IsPictureExtension(std::wstring_view extension);

// For ".jpg", ".gif", ".png" and ".bmp" (ignoring case): kind 5, the MIME type and the
// protocolInfo, and 1. Else 0, and the outputs stay untouched.
int ImageTypeFromExtension(std::wstring_view extension, DWORD* kind, std::wstring* mimeType,
                           std::wstring* protocolInfo);

// 1 when the MIME type of a "res" protocolInfo (its third field, as in
// "http-get:*:image/jpeg:*") is one of the four image types above. Else 0.
int IsImageProtocolInfo(std::wstring_view protocolInfo);
