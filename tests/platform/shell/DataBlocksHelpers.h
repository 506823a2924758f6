#pragma once
// Drag-and-drop data for tests: a data object that gives the blocks it holds, by
// format, in global memory (content aspect), as a desktop or another program offers them.
#include "platform/com/ComObject.h"
#include "platform/shell/DataObject.h"

#include <map>
#include <string>

namespace shell_test {

class DataBlocks final : public ComObject<IDataObject> {
public:
    HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) override;
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT QueryGetData(FORMATETC* format) override;
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

    std::map<CLIPFORMAT, std::string> blocks;
};

} // namespace shell_test
