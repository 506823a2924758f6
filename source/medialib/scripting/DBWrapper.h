#pragma once
// What the scripting database objects share: the private interface through which the
// database reaches the object model behind a wrapper a script hands back, and the
// tracking records through which an owner knows which of its elements or attributes
// some wrapper still shows.
#include "platform/com/Unknown.h"

#include <memory>
#include <vector>

class DBAttributeWrapper;
class DBElementWrapper;
class DBObjectWrapper;
class DBElementList;

// The wrapper behind a scripting object; each kind answers its own cast.
class DBWrapper {
public:
    virtual DBAttributeWrapper* AsAttribute() { return nullptr; }
    virtual DBElementWrapper* AsElement() { return nullptr; }
    virtual DBObjectWrapper* AsObject() { return nullptr; }
    virtual DBElementList* AsElementList() { return nullptr; }

protected:
    ~DBWrapper() = default;
};

// Answered by every wrapper of this family only: objects from elsewhere are refused.
struct IDBInner : IUnknown {
    static constexpr GUID Iid = MakeGuid("4CD57E3F-3C63-49E5-BCBB-6DB1CAA6A818");

    // The implementing wrapper, valid while the caller holds the interface.
    virtual HRESULT GetWrapper(DBWrapper** wrapper) = 0;
};

// The wrapper behind an object a script handed in, or null.
DBWrapper* FindDBWrapper(IUnknown* object);

// Which items of an owner some wrapper shows. An item removed from its owner while
// shown is kept here until its last wrapper goes.
template <class Item>
class TrackingList {
public:
    // One more wrapper shows the item.
    void Show(Item* item)
    {
        for (Record& record : records_) {
            if (record.item == item) {
                ++record.wrappers;
                return;
            }
        }
        records_.push_back({item, nullptr, 1});
    }

    // The item left its owner: kept while a wrapper shows it, destroyed otherwise.
    void Detach(std::unique_ptr<Item> item)
    {
        for (Record& record : records_) {
            if (record.item == item.get()) {
                record.detached = std::move(item);
                return;
            }
        }
    }

    // A wrapper of the item went; the last one of a detached item destroys it.
    void Hide(Item* item)
    {
        for (auto record = records_.begin(); record != records_.end(); ++record) {
            if (record->item == item && --record->wrappers == 0) {
                records_.erase(record);
                return;
            }
        }
    }

private:
    struct Record {
        Item* item;
        std::unique_ptr<Item> detached;
        int wrappers;
    };
    std::vector<Record> records_;
};

// An owner of attributes or elements, told when a wrapper of one of them goes.
class DBAttributeOwner {
public:
    virtual void HideAttribute(class MediaAttribute* attribute) = 0;

protected:
    ~DBAttributeOwner() = default;
};

class DBElementOwner {
public:
    virtual void HideElement(class MediaElement* element) = 0;

protected:
    ~DBElementOwner() = default;
};
