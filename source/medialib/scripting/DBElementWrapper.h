#pragma once
// One property element as scripts see it (ILumaroDBElement). Without an owner the
// wrapper owns its element; with one (the object wrapper whose object holds the
// element) it shows the element and keeps the owner alive.
#include "idl/LumaroDatabase.h"
#include "medialib/scripting/DBElementCore.h"
#include "platform/com/ComObject.h"

class DBElementWrapper : public ComObject<DispatchImpl<ILumaroDBElement, LumaroDBElementDispatch>, IDBInner>,
                         public DBWrapper {
public:
    explicit DBElementWrapper(std::unique_ptr<MediaElement> owned);
    // Shows an element of owner (whose wrapper is ownerObject); the owner was told.
    DBElementWrapper(MediaElement* element, DBElementOwner* owner, IUnknown* ownerObject);
    ~DBElementWrapper() override;

    bool HasOwner() const { return owner_ != nullptr; }
    MediaElement* Element() const { return core_.Element(); }
    // Hands the element to a new owner, which shows it from now on.
    std::unique_ptr<MediaElement> MoveTo(DBElementOwner* owner, IUnknown* ownerObject);

    HRESULT GetWrapper(DBWrapper** wrapper) override;
    DBElementWrapper* AsElement() override { return this; }

    HRESULT Clone(IDispatch** ppel) override;
    HRESULT get_name(BSTR* pbstr) override { return core_.GetName(pbstr); }
    HRESULT put_name(BSTR bstr) override { return core_.PutName(bstr); }
    HRESULT get_uri(BSTR* pbstr) override { return core_.GetUri(pbstr); }
    HRESULT put_uri(BSTR bstr) override { return core_.PutUri(bstr); }
    HRESULT get_text(BSTR* pbstr) override { return core_.GetText(pbstr); }
    HRESULT put_text(BSTR bstr) override { return core_.PutText(bstr); }
    HRESULT get_SourceType(LONG* pst) override { return core_.GetSourceType(pst); }
    HRESULT put_SourceType(LONG st) override { return core_.PutSourceType(st); }
    HRESULT AddAttribute(IDispatch* pattrib) override { return core_.AddAttribute(pattrib); }
    HRESULT InsertAttributeAt(IDispatch* pattrib, LONG i) override { return core_.InsertAttributeAt(pattrib, i); }
    HRESULT RemoveAttributeAt(LONG Item) override { return core_.RemoveAttributeAt(Item); }
    HRESULT GetAttributeCount(LONG* pc) override { return core_.GetAttributeCount(pc); }
    HRESULT GetAttribute(LONG Item, IDispatch** ppattrib) override { return core_.GetAttribute(Item, ppattrib); }

private:
    std::unique_ptr<MediaElement> owned_;
    DBElementOwner* owner_ = nullptr;
    ComPtr<IUnknown> ownerObject_;
    DBElementCore core_;
};
