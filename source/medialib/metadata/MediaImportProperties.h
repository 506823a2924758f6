#pragma once
// The records of one property name of an import object (IMediaImportProperties). The
// collection keeps its import object alive; the records stay the object's.
#include "idl/LumaroMediaImport.h"
#include "medialib/metadata/MediaImportObject.h"
#include "platform/com/ComObject.h"

class MediaImportProperties : public ComObject<DispatchImpl<IMediaImportProperties, MediaImportPropertiesDispatch>> {
public:
    // E_POINTER for null pointers, E_OUTOFMEMORY when it cannot allocate.
    static HRESULT CreateInstance(MediaImportObject* owner, std::wstring_view name,
                                  std::vector<ImportPropertyRecord*> records, MediaImportProperties** properties);

    HRESULT get_Count(LONG* pc) override;
    HRESULT GetStringValue(LONG iitem, BSTR* pbstr) override;
    HRESULT GetDateValue(LONG iitem, DATE* pdt) override;
    HRESULT GetLongValue(LONG iitem, LONG* pl) override;
    HRESULT ChangeStringValue(LONG iitem, BSTR bstr) override;
    HRESULT ChangeDateValue(LONG iitem, DATE dt) override;
    HRESULT ChangeLongValue(LONG iitem, LONG l) override;
    HRESULT AddStringValue(BSTR bstr) override;
    HRESULT AddDateValue(DATE dt) override;
    HRESULT AddLongValue(LONG l) override;
    HRESULT Delete(LONG iitem) override;

private:
    // The record at iitem, or null (E_INVALIDARG) when the index is out of range.
    ImportPropertyRecord* At(LONG iitem) const;
    HRESULT Add(std::wstring value);

    ComPtr<MediaImportObject> owner_;
    std::wstring name_;
    std::vector<ImportPropertyRecord*> records_;
};
