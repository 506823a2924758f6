#pragma once
// The Elements argument of CreateObject: its text, paired with an optional ready-made
// media object that an in-process caller hands over in place of the text.
#include "medialib/didl/MediaObject.h"

#include <memory>
#include <string>

struct UpnpCreateElements {
    std::wstring text;
    std::unique_ptr<MediaObject> object;
};
