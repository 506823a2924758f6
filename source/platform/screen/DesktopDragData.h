#pragma once
// What a drag from another program offers, as a data object in the formats of a drop
// (platform/shell/DroppedData.h): files as "text/uri-list", text as
// "text/plain;charset=utf-8" (from "text/plain;charset=utf-8", "UTF8_STRING" or
// "text/plain") and a picture ("image/png", "image/bmp" or "image/jpeg") as CF_DIB.
// Only the formats the drag's types allow are offered; the data is asked of the drag's
// selection (XdndSelection) the first time a format is read, kept for later reads and
// handed out as a copy in global memory each time.
#include "platform/com/ComPtr.h"
#include "platform/screen/DesktopConnection.h"
#include "platform/shell/DataObject.h"

#include <vector>

// Null when memory runs out.
ComPtr<IDataObject> CreateDesktopDragData(DesktopConnection& connection, const std::vector<XAtom>& types);
