#pragma once
// The import object of a file: the properties the import script sees and changes
// (IMediaImportObject). ReadFromFile fills it from the file's MediaInfo (WriteFrom),
// hands it to the script's Import and copies the result back (ReadInto).
#include "idl/LumaroMediaImport.h"
#include "medialib/metadata/MediaInfo.h"
#include "platform/com/ComObject.h"

#include <memory>
#include <string>
#include <vector>

// One named property; a removed record stays in the list with its flag set.
struct ImportPropertyRecord {
    bool removed = false;
    std::wstring name;
    std::wstring value;
};

class MediaImportObject : public ComObject<DispatchImpl<IMediaImportObject, MediaImportObjectDispatch>> {
public:
    // E_POINTER for a null out pointer, E_OUTOFMEMORY when it cannot allocate; the
    // object comes with one reference and no records.
    static HRESULT CreateInstance(MediaImportObject** object);

    // Appends the record's fields that are not empty, in the fixed order, one record per
    // person, and takes its cover art; extra properties and resources are not written.
    void WriteFrom(const MediaInfo& info);
    // Clears the record's texts, people and extra properties (not upnpClass) and sets
    // them from the records that are not removed; "res" is dropped and other names
    // become extra properties sorted by name.
    void ReadInto(MediaInfo* info) const;

    // Appends a record; the returned pointer stays valid for the object's life.
    ImportPropertyRecord* Append(std::wstring_view name, std::wstring_view value);

    HRESULT GetPropertyStringValue(BSTR bstrProp, BSTR* pbstr) override;
    HRESULT GetPropertyDateValue(BSTR bstrProp, DATE* pdt) override;
    HRESULT GetPropertyLongValue(BSTR bstrProp, LONG* pl) override;
    HRESULT GetPropertyDurationValue(BSTR bstrProp, LONG* plSecond) override;
    HRESULT GetProperties(BSTR bstrProp, IMediaImportProperties** ppProperties) override;
    HRESULT ChangePropertyStringValue(BSTR bstrProp, BSTR bstrValue) override;
    HRESULT ChangePropertyDateValue(BSTR bstrProp, DATE dtValue) override;
    HRESULT ChangePropertyLongValue(BSTR bstrProp, LONG lValue) override;
    HRESULT ChangePropertyDurationValue(BSTR bstrProp, LONG lSecond) override;
    HRESULT RemoveProperty(BSTR bstrProp) override;
    HRESULT get_coverart(BSTR* pbstr) override;
    HRESULT put_coverart(BSTR bstr) override;

private:
    ImportPropertyRecord* FindFirst(std::wstring_view name) const;
    HRESULT ChangeFirst(BSTR name, std::wstring value);

    std::vector<std::unique_ptr<ImportPropertyRecord>> records_;
    std::wstring coverArt_;
};

// The text forms of the typed values, shared with the properties collection.
namespace ImportValueText {
std::wstring FromLong(LONG value);
std::wstring FromDate(DATE value);
// 0 when the text is not a number.
LONG ToLong(std::wstring_view text);
DATE ToDate(const std::wstring& text);
}
