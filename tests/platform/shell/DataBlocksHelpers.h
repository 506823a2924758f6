#pragma once
// Drag-and-drop data for tests: a data object that gives the blocks it holds, by
// format, as a desktop or another program offers them.
#include "platform/shell/ByteDataObject.h"

#include <map>
#include <string>

namespace shell_test {

class DataBlocks final : public ByteDataObject {
public:
    std::map<CLIPFORMAT, std::string> blocks;

protected:
    bool Offers(CLIPFORMAT format) override { return blocks.count(format) != 0; }
    const std::string* Bytes(CLIPFORMAT format) override
    {
        const auto found = blocks.find(format);
        return found == blocks.end() ? nullptr : &found->second;
    }
};

} // namespace shell_test
