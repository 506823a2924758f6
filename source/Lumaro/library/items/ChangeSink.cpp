#include "Lumaro/library/items/ChangeSink.h"

#include "platform/com/ComObject.h"

namespace {
class IgnoringSink final : public ComObject<ContentDirectorySinkDefaults> {};
}

void ChangeSink::CreateForSink(IContentDirectorySink** sink)
{
    if (sink)
        *sink = MakeComObject<IgnoringSink>().Detach();
}
