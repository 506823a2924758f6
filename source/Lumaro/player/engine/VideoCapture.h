#pragma once
// Saving the picture on screen as a JPEG file: the next free "base #n.jpg", the
// renderer's packed bitmap made into a bitmap file, and the picture redrawn at the
// display's aspect ratio before it is encoded.
#include "platform/com/HResult.h"

#include <span>
#include <string>
#include <vector>

// The first of "base #1.jpg", "base #2.jpg", ... that does not exist; empty when the
// first 9999 all do.
std::wstring NextCaptureFileName(const std::wstring& base);

// Prefixes a packed bitmap (header, palette, pixels) with its 14-byte file header.
// False when the block does not hold what its header says.
bool BuildBitmapFile(std::span<const BYTE> packed, std::vector<BYTE>* file);

// The picture's size at the aspect ratio (width / height; nothing changes for 0 or
// less): the height shrinks, or else the width, to the nearest whole pixel.
void CorrectCaptureSize(int width, int height, float aspect, int* correctedWidth, int* correctedHeight);

// Decodes the image file, redraws it at the aspect ratio and writes it as JPEG to the
// path. Leaves no file when it fails.
HRESULT SaveCapture(std::vector<BYTE>&& imageFile, float aspect, const std::wstring& path);
