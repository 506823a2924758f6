/*
 * Presents another program's drag as a data object whose bytes are fetched on demand. The
 * constructor maps each format it can supply to the X target to ask for, without any transfer.
 * Bytes then makes the transfer at the first read of a format and keeps the outcome in read_.
 */
#include "platform/screen/DesktopDragData.h"

#include "platform/com/ComObject.h"
#include "platform/shell/ByteDataObject.h"
#include "platform/screen/SelectionPicture.h"
#include "platform/shell/DroppedData.h"
#include "platform/window/ClipboardFormats.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>

namespace {

// The largest file list or text taken from a drag.
constexpr std::size_t kMostDraggedTextBytes = std::size_t{8} << 20;

class DesktopDragData final : public ByteDataObject {
public:
    DesktopDragData(DesktopConnection& connection, const std::vector<XAtom>& types) : connection_(connection)
    {
        const auto offers = [&](XAtom type) { return std::find(types.begin(), types.end(), type) != types.end(); };
        if (const XAtom list = connection.Atom("text/uri-list"); offers(list))
            targets_[static_cast<CLIPFORMAT>(RegisterClipboardFormatW(kUriListFormat))] = list;
        // Ordered by preference: the first name offered wins, so one text target stands behind the
        // text format even when the source lists all three.
        for (const char* name : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}) {
            if (const XAtom text = connection.Atom(name); offers(text)) {
                targets_[static_cast<CLIPFORMAT>(RegisterClipboardFormatW(kUtf8TextFormat))] = text;
                break;
            }
        }
        if (const XAtom picture = PictureTargetOf(connection, types); picture != 0)
            targets_[static_cast<CLIPFORMAT>(CF_DIB)] = picture;
    }

private:
    bool Offers(CLIPFORMAT format) override { return targets_.contains(format); }
    // The format's bytes, asked of the drag's source the first time.
    const std::string* Bytes(CLIPFORMAT format) override
    {
        // An entry without bytes records a failed read, so the source is not asked again and
        // cannot cost another wait.
        if (const auto kept = read_.find(format); kept != read_.end())
            return kept->second ? &*kept->second : nullptr;
        // The entry exists before the transfer starts. Map entries stay in place when others are
        // added, so pointers returned earlier remain valid.
        std::optional<std::string>& bytes = read_[format];
        const XAtom selection = connection_.Atom("XdndSelection");
        // The format must be one that Offers accepts; at() throws for others.
        const XAtom target = targets_.at(format);
        if (format != CF_DIB) {
            bytes = connection_.Read(selection, target, 0, kMostDraggedTextBytes);
        } else if (HGLOBAL picture = ReadSelectionPicture(connection_, selection, target, 0)) {
            // The bytes are copied out because the picture's global block is freed here.
            bytes.emplace(static_cast<const char*>(GlobalLock(picture)), GlobalSize(picture));
            GlobalUnlock(picture);
            GlobalFree(picture);
        }
        return bytes ? &*bytes : nullptr;
    }

    // Held by reference, so the connection must outlive this object.
    DesktopConnection& connection_;
    std::map<CLIPFORMAT, XAtom> targets_;
    std::map<CLIPFORMAT, std::optional<std::string>> read_;
};

}

ComPtr<IDataObject> CreateDesktopDragData(DesktopConnection& connection, const std::vector<XAtom>& types)
{
    return MakeComObject<DesktopDragData>(connection, types);
}
