#pragma once
// One attribute as scripts see it (ILumaroDBAttribute). Without an owner the wrapper
// owns its attribute; with one it shows an attribute its owner holds, and keeps the
// owner alive.
#include "idl/LumaroDatabase.h"
#include "medialib/didl/MediaAttribute.h"
#include "medialib/scripting/DBWrapper.h"
#include "platform/com/ComObject.h"

class DBAttributeWrapper : public ComObject<DispatchImpl<ILumaroDBAttribute, LumaroDBAttributeDispatch>, IDBInner>,
                           public DBWrapper {
public:
    explicit DBAttributeWrapper(std::unique_ptr<MediaAttribute> owned);
    // Shows an attribute of owner (whose wrapper is ownerObject); the owner was told.
    DBAttributeWrapper(MediaAttribute* attribute, DBAttributeOwner* owner, IUnknown* ownerObject);
    ~DBAttributeWrapper() override;

    bool HasOwner() const { return owner_ != nullptr; }
    MediaAttribute* Attribute() const { return attribute_; }
    // Hands the attribute to a new owner, which shows it from now on.
    std::unique_ptr<MediaAttribute> MoveTo(DBAttributeOwner* owner, IUnknown* ownerObject);

    HRESULT GetWrapper(DBWrapper** wrapper) override;
    DBAttributeWrapper* AsAttribute() override { return this; }

    HRESULT Clone(IDispatch** ppattrib) override;
    HRESULT get_name(BSTR* pbstr) override;
    HRESULT put_name(BSTR bstr) override;
    HRESULT get_uri(BSTR* pbstr) override;
    HRESULT put_uri(BSTR bstr) override;
    HRESULT get_value(BSTR* pbstr) override;
    HRESULT put_value(BSTR bstr) override;

private:
    MediaAttribute* attribute_;
    std::unique_ptr<MediaAttribute> owned_;
    DBAttributeOwner* owner_ = nullptr;
    ComPtr<IUnknown> ownerObject_;
};

// The text of an IdString for a script: a null BSTR when it was never set.
HRESULT CopyIdText(const IdString& text, BSTR* target);
// Sets the text (a null BSTR as empty) and marks it set.
void SetIdText(IdString& text, BSTR value);
