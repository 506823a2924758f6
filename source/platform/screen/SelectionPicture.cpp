/*
 * Chooses among the picture formats a selection's owner offers, transfers the chosen one and
 * decodes it into a packed bitmap in global memory.
 */
#include "platform/screen/SelectionPicture.h"

#include "platform/gfx/PackedDib.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

XAtom PictureTargetOf(DesktopConnection& connection, const std::vector<XAtom>& targets)
{
    // This order is the preference: an owner that lists image/jpeg before image/png still gets
    // asked for the PNG.
    for (const char* name : {"image/png", "image/bmp", "image/jpeg"}) {
        const XAtom target = connection.Atom(name);
        if (std::find(targets.begin(), targets.end(), target) != targets.end())
            return target;
    }
    return 0;
}

HGLOBAL ReadSelectionPicture(DesktopConnection& connection, XAtom selection, XAtom target, XTime time)
{
    const std::optional<std::string> file = connection.Read(selection, target, time, kMostSelectionPictureBytes);
    std::vector<std::uint8_t> dib;
    if (!file
        || FAILED(
            DecodeToPackedDib(std::span(reinterpret_cast<const std::uint8_t*>(file->data()), file->size()), &dib)))
        return nullptr;
    return GlobalAllocCopy(dib.data(), dib.size());
}
