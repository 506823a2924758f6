#pragma once
// A picture that another program offers on a selection (the clipboard, a drag) as
// "image/png", "image/bmp" or "image/jpeg", taken as the packed bitmap of CF_DIB.
#include "platform/kernel/GlobalMemory.h"
#include "platform/screen/DesktopConnection.h"

#include <vector>

// The largest picture file taken from another program.
inline constexpr std::size_t kMostSelectionPictureBytes = std::size_t{64} << 20;

// The first picture target of the owner's list, in the order above; 0 when it has none.
XAtom PictureTargetOf(DesktopConnection& connection, const std::vector<XAtom>& targets);
// The owner's picture in target as CF_DIB's block in global memory (the caller's);
// null when the transfer fails or the picture does not decode.
HGLOBAL ReadSelectionPicture(DesktopConnection& connection, XAtom selection, XAtom target, XTime time);
