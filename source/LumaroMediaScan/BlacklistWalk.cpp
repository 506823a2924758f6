/*
 * Tests a path, then its parents by cutting the text at the last slash, without touching the disk
 * itself.
 */
#include "LumaroMediaScan/BlacklistWalk.h"

bool IsListedWalkingUp(std::wstring_view path, bool walkUp, const PathTest& listed, const PathTest& isScanFolder)
{
    std::wstring_view current = path;
    for (;;) {
        if (listed(current))
            return true;
        if (!walkUp || isScanFolder(current))
            return false;
        const size_t slash = current.find_last_of(L'/');
        // "/a/b" is cut to "/a", whose only slash is at 0, so the walk ends there.
        if (slash == std::wstring_view::npos || slash == 0)
            return false;
        current = current.substr(0, slash);
    }
}
