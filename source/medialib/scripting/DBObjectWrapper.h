#pragma once
// One media object as scripts see it (ILumaroDBObject): the element members act on
// the object's own element. Without an owner the wrapper owns its object; with one
// (the result list that holds the object) it keeps the owner alive.
#include "idl/LumaroDatabase.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/scripting/DBElementFace.h"
#include "platform/com/ComObject.h"

class DBObjectWrapper : public ComObject<DBElementFace<ILumaroDBObject, LumaroDBObjectDispatch>, IDBInner>,
                        public DBWrapper,
                        public DBElementOwner {
public:
    explicit DBObjectWrapper(std::unique_ptr<MediaObject> owned);
    DBObjectWrapper(MediaObject* object, IUnknown* ownerObject);

    MediaObject* Object() const { return object_; }

    HRESULT GetWrapper(DBWrapper** wrapper) override;
    DBObjectWrapper* AsObject() override { return this; }
    void HideElement(MediaElement* element) override { elements_.Hide(element); }

    HRESULT Clone(IDispatch** ppel) override;

    HRESULT get_Class(BSTR* pbstr) override;
    HRESULT put_Class(BSTR bstr) override;
    HRESULT get_id(BSTR* pbstr) override;
    HRESULT get_parentId(BSTR* pbstr) override;
    // Bit 30 of the flag word.
    HRESULT IsContainer(VARIANT_BOOL* pf) override;
    // Sets bit 30 when the low 16 bits of f are not zero, else clears it.
    HRESULT SetContainer(LONG f) override;
    // Bits 0-24 of the flag word.
    HRESULT GetCChild(LONG* pc) override;
    // E_INVALIDARG for an object wrapper, an object from elsewhere or an element that
    // has an owner; S_OK and nothing for another wrapper of this family.
    HRESULT AddElement(IDispatch* pel) override;
    HRESULT InsertElementAt(IDispatch* pel, LONG i) override;
    HRESULT RemoveElementAt(LONG Item) override;
    HRESULT GetElementCount(LONG* pc) override;
    // A new wrapper at every call, owned by this object.
    HRESULT GetElement(LONG Item, IDispatch** ppel) override;

protected:
    DBElementCore& Core() override { return core_; }

private:
    MediaObject* object_;
    std::unique_ptr<MediaObject> owned_;
    ComPtr<IUnknown> ownerObject_;
    DBElementCore core_;
    TrackingList<MediaElement> elements_;
};
