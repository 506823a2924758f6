/*
 * Builds a result record and answers questions about it. The constructor copies title and resource
 * out of the object once, so Title reads the stored text while Property asks the object each time.
 */
#include "upnp/manager/ResultRecord.h"

ResultRecord::ResultRecord(std::unique_ptr<MediaObject> resultObject, IUnknown* attachedObject)
        : object(std::move(resultObject)),
          attached(attachedObject)
{
    // A null object is allowed and leaves both texts empty.
    if (object) {
        title = object->GetElementValue(L"dc:title", L"");
        resource = object->GetElementValue(L"res", L"");
    }
}

namespace ResultAnswers {

BSTR TextOrNull(std::wstring_view text)
{
    // The length is passed explicitly because a view need not end in a null character.
    return text.empty() ? nullptr : SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

HRESULT Title(const ResultRecord* record, BSTR* title)
{
    if (record && title)
        *title = TextOrNull(record->title);
    return S_OK;
}

HRESULT Property(const ResultRecord* record, const wchar_t* property, const wchar_t* attribute, BSTR* value)
{
    if (!record || !record->object || !value)
        return S_OK;
    // A view must not be built from a null pointer, so null names become empty ones.
    const std::wstring_view name = property ? property : L"";
    const std::wstring_view attributeName = attribute ? attribute : L"";
    if (name == L"upnp:class" && attributeName.empty())
        *value = TextOrNull(record->object->upnpClass.GetText());
    else
        *value = TextOrNull(record->object->GetElementValue(name, attributeName));
    return S_OK;
}

HRESULT Item(const ResultRecord* record, std::unique_ptr<MediaObject>* copy, IUnknown** origin)
{
    if (!record)
        return S_OK;
    if (copy && record->object) {
        // A failed copy returns before origin is written, so the caller gets no attached reference
        // to release.
        const HRESULT hr = record->object->Clone(copy);
        if (FAILED(hr))
            return hr;
    }
    if (origin)
        record->attached.CopyTo(origin);
    return S_OK;
}

}
