#pragma once
// The element members that element and object wrappers share: the texts, the source
// type and the attribute list of one MediaElement (an object's own element for an
// object), with the tracking of the attribute wrappers it hands out.
#include "medialib/didl/MediaElement.h"
#include "medialib/scripting/DBWrapper.h"
#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

class DBElementCore : public DBAttributeOwner {
public:
    // self is the wrapper that holds this core: attribute wrappers keep it alive.
    DBElementCore(MediaElement* element, IUnknown* self) : element_(element), self_(self) {}

    MediaElement* Element() const { return element_; }

    HRESULT GetName(BSTR* pbstr) const;
    HRESULT PutName(BSTR bstr);
    HRESULT GetUri(BSTR* pbstr) const;
    HRESULT PutUri(BSTR bstr);
    HRESULT GetText(BSTR* pbstr) const;
    HRESULT PutText(BSTR bstr);
    // The low two bits of the element's flags.
    HRESULT GetSourceType(LONG* pst) const;
    // flags = value OR (flags AND NOT 3); the value is not masked.
    HRESULT PutSourceType(LONG st);
    // E_INVALIDARG for an object from elsewhere or an attribute with an owner; S_OK
    // and nothing for another wrapper of this family; index from 0 to the count.
    HRESULT InsertAttributeAt(IDispatch* pattrib, LONG index);
    HRESULT AddAttribute(IDispatch* pattrib);
    HRESULT RemoveAttributeAt(LONG index);
    HRESULT GetAttributeCount(LONG* pc) const;
    // A new wrapper at every call, owned by this element.
    HRESULT GetAttribute(LONG index, IDispatch** ppattrib);

    void HideAttribute(MediaAttribute* attribute) override { attributes_.Hide(attribute); }

private:
    MediaElement* element_;
    IUnknown* self_;
    TrackingList<MediaAttribute> attributes_;
};
