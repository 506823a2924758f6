#include "CdTocFuzzHelpers.h"

#include "platform/devices/cd/CdAccess.h"
#include "platform/devices/cd/CdToc.h"

#include <algorithm>
#include <vector>

namespace fuzz_input {

bool CheckCdToc(std::span<const std::uint8_t> input)
{
    // A heap copy of exactly the reply's size, so a read past it is caught.
    std::vector<BYTE> toc(kCdTocSize, 0);
    std::copy_n(input.begin(), std::min<std::size_t>(input.size(), toc.size()), toc.begin());
    bool sound = true;
    for (const bool msf : {true, false}) {
        if (!IsValidCdToc(toc.data(), msf))
            continue;
        const int tracks = toc[3] - toc[2] + 1;
        for (int index = 0; index < tracks; ++index) {
            const int length = CdTocFrames(toc.data(), index + 1) - CdTocFrames(toc.data(), index);
            if (msf && length <= 0)
                sound = false;
        }
    }
    return sound;
}

} // namespace fuzz_input
