/*
 * Checks a table of contents reply in one pass: first the header's counts, then each descriptor's
 * address against the one before it.
 */
#include "platform/devices/cd/CdToc.h"

#include "platform/devices/cd/CdAccess.h"

bool IsValidCdToc(const BYTE* toc, bool msf)
{
    const int dataLength = toc[0] << 8 | toc[1];
    const int first = toc[2];
    const int last = toc[3];
    if (first < 1 || first > last || last > 99)
        return false;
    const int descriptors = last - first + 2;
    // Tracks 1 to 12 and the lead-out make 13 descriptors and 108 bytes. The data length leaves
    // out its own two bytes, so it must be at least 106.
    const int needed = 4 + 8 * descriptors;
    if (needed > kCdTocSize || needed > dataLength + 2)
        return false;
    // -1 lets the first address be 0.
    long previous = -1;
    for (int index = 0; index < descriptors; ++index) {
        const BYTE* descriptor = CdTocDescriptor(toc, index);
        long address = 0;
        if (msf) {
            if (descriptor[6] >= 60 || descriptor[7] >= 75)
                return false;
            address = CdTocFrames(toc, index);
        } else {
            address = static_cast<long>(static_cast<DWORD>(descriptor[4]) << 24 | descriptor[5] << 16
                                        | descriptor[6] << 8 | descriptor[7]);
        }
        if (address <= previous)
            return false;
        previous = address;
    }
    return true;
}
