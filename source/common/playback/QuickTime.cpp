#include "common/playback/QuickTime.h"

namespace QuickTime {

int Startup()
{
    return 0;
}

void Shutdown()
{}

} // namespace QuickTime
