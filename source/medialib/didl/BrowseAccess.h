#pragma once
// What the picture choice reads of a library object and of a list of them, as the
// automation objects expose them: implemented here over MediaObject and over a
// vector of objects, and by the automation objects themselves.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "medialib/didl/MediaObject.h"
#include "platform/com/HResult.h"

class IBrowseObjectAccess {
public:
    virtual ~IBrowseObjectAccess() = default;
    virtual HRESULT GetClass(std::wstring* text) = 0;
    virtual HRESULT GetTitle(std::wstring* text) = 0;
    // The text of the first element of that name; empty when there is none.
    virtual HRESULT GetElementValue(std::wstring_view name, std::wstring* text) = 0;
    // The elements of a name, in order: their count, and per index the element's text
    // (an empty attribute name) or the value of its attribute.
    virtual HRESULT GetElementCount(std::wstring_view name, size_t* count) = 0;
    virtual HRESULT GetElementText(std::wstring_view name, size_t index, std::wstring_view attribute,
                                   std::wstring* text) = 0;
};

class IResultListAccess {
public:
    virtual ~IResultListAccess() = default;
    // The text of the item's first element of that name ("upnp:class" gives the class);
    // empty when there is none. E_INVALIDARG for an index out of range.
    virtual HRESULT GetItemValue(size_t index, std::wstring_view name, std::wstring* text) = 0;
    virtual HRESULT GetItemTitle(size_t index, std::wstring* text) = 0;
    // The item's object, owned by the list.
    virtual HRESULT GetItemObject(size_t index, const MediaObject** object) = 0;
};

class MediaObjectBrowseAccess final : public IBrowseObjectAccess {
public:
    explicit MediaObjectBrowseAccess(const MediaObject& object) : object_(object) {}
    HRESULT GetClass(std::wstring* text) override;
    HRESULT GetTitle(std::wstring* text) override;
    HRESULT GetElementValue(std::wstring_view name, std::wstring* text) override;
    HRESULT GetElementCount(std::wstring_view name, size_t* count) override;
    HRESULT GetElementText(std::wstring_view name, size_t index, std::wstring_view attribute,
                           std::wstring* text) override;

private:
    const MediaObject& object_;
};

class MediaObjectListAccess final : public IResultListAccess {
public:
    explicit MediaObjectListAccess(const std::vector<std::unique_ptr<MediaObject>>& objects) : objects_(objects) {}
    HRESULT GetItemValue(size_t index, std::wstring_view name, std::wstring* text) override;
    HRESULT GetItemTitle(size_t index, std::wstring* text) override;
    HRESULT GetItemObject(size_t index, const MediaObject** object) override;

private:
    const std::vector<std::unique_ptr<MediaObject>>& objects_;
};
