/*
 * Fixed answers that touch no state, so call order is irrelevant.
 */
#include "common/playback/QuickTime.h"

namespace QuickTime {

int Startup()
{
    return 1;
}

void Shutdown()
{}

} // namespace QuickTime

bool ExternalMetadataLookup(std::wstring_view, MediaInfo*)
{
    return false;
}
