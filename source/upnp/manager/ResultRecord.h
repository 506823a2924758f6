#pragma once
// One delivered result: the media object (owned), the text of its first "dc:title" and
// of its first "res" element (empty when absent), and the object attached to it (the
// answering server's client, or none). The answers of the result faces read from it.
#include "medialib/didl/MediaObject.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"

#include <memory>
#include <string>

struct ResultRecord {
    ResultRecord() = default;
    ResultRecord(std::unique_ptr<MediaObject> resultObject, IUnknown* attachedObject);
    virtual ~ResultRecord() = default;

    std::unique_ptr<MediaObject> object;
    std::wstring title;
    std::wstring resource;
    ComPtr<IUnknown> attached;
};

namespace ResultAnswers {

// Each leaves its outputs untouched and answers S_OK when record is null.
// A copy of the title; an empty title gives a null text.
HRESULT Title(const ResultRecord* record, BSTR* title);
// The class for "upnp:class" with no attribute, else the element value.
HRESULT Property(const ResultRecord* record, const wchar_t* property, const wchar_t* attribute, BSTR* value);
// A deep copy of the object and the attached object with a reference, each optional.
HRESULT Item(const ResultRecord* record, std::unique_ptr<MediaObject>* copy, IUnknown** origin);
// A new text, or null for an empty one.
BSTR TextOrNull(std::wstring_view text);

}
