#pragma once
// One property element as scripts see it (ILumaroDBElement). Without an owner the
// wrapper owns its element; with one (the object wrapper whose object holds the
// element) it shows the element and keeps the owner alive.
#include "idl/LumaroDatabase.h"
#include "medialib/scripting/DBElementFace.h"
#include "platform/com/ComObject.h"

class DBElementWrapper : public ComObject<DBElementFace<ILumaroDBElement, LumaroDBElementDispatch>, IDBInner>,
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

protected:
    DBElementCore& Core() override { return core_; }

private:
    std::unique_ptr<MediaElement> owned_;
    DBElementOwner* owner_ = nullptr;
    ComPtr<IUnknown> ownerObject_;
    DBElementCore core_;
};
