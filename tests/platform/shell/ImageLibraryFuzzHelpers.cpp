/*
 * Looks up four names under both resource types in arbitrary bytes and checks that what is found
 * stays inside them.
 */
#include "platform/shell/ImageLibraryFuzzHelpers.h"

#include "platform/shell/ImageLibrary.h"

namespace fuzz_input {

bool FeedImageLibrary(std::span<const std::uint8_t> input)
{
    bool within = true;
    for (std::uint16_t type : {kImageResourceType, kXcardImageResourceType})
        for (const wchar_t* name : {L"logo.png", L"BACK.JPG", L"", L"a"}) {
            std::span<const std::uint8_t> data;
            // An empty resource at the very end passes, and one violation keeps the result false.
            if (FindLibraryResource(input, type, name, data))
                within =
                    within && data.data() >= input.data() && data.data() + data.size() <= input.data() + input.size();
        }
    return within;
}

} // namespace fuzz_input
