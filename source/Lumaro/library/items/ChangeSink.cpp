/*
 * Makes a fresh sink for each call; the class adds nothing to the defaults it inherits.
 */
#include "Lumaro/library/items/ChangeSink.h"

#include "platform/com/ComObject.h"

namespace {
class IgnoringSink final : public ComObject<ContentDirectorySinkDefaults> {};
}

ComPtr<IContentDirectorySink> ChangeSink::Create()
{
    return MakeComObject<IgnoringSink>();
}
