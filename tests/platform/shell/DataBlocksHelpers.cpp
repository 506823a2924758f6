/*
 * Answers data requests from the map of blocks, copying the block into new global memory each
 * time.
 */
#include "platform/shell/DataBlocksHelpers.h"

#include "platform/kernel/GlobalMemory.h"

#include <cstring>

namespace shell_test {

HRESULT DataBlocks::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    const auto found = blocks.find(format->cfFormat);
    if (found == blocks.end() || format->tymed != TYMED_HGLOBAL)
        return DV_E_FORMATETC;
    const std::string& block = found->second;
    medium->tymed = TYMED_HGLOBAL;
    // With no release object, ReleaseStgMedium frees the memory itself, so the caller owns the
    // copy and the map stays untouched.
    medium->pUnkForRelease = nullptr;
    medium->hGlobal = GlobalAlloc(GMEM_MOVEABLE, block.size());
    if (!medium->hGlobal)
        return E_OUTOFMEMORY;
    std::memcpy(GlobalLock(medium->hGlobal), block.data(), block.size());
    GlobalUnlock(medium->hGlobal);
    return S_OK;
}

HRESULT DataBlocks::QueryGetData(FORMATETC* format)
{
    return blocks.count(format->cfFormat) != 0 ? S_OK : DV_E_FORMATETC;
}

} // namespace shell_test
