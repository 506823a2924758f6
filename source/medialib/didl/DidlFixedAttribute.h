#pragma once
// An attribute that the DIDL-Lite writer makes for an object ("id", "parentID",
// "childCount", ...): its name and, as a rule, its value borrow text that outlives
// the write; its namespace is the DIDL-Lite namespace.
#include "medialib/didl/IMediaAttribute.h"
#include "platform/com/HResult.h"

#include <string>
#include <string_view>

class DidlFixedAttribute final : public IMediaAttribute {
public:
    DidlFixedAttribute(std::wstring_view name, std::wstring_view value) : name(name), borrowedValue(value) {}
    // The value is the decimal text of the number, owned by the attribute.
    DidlFixedAttribute(std::wstring_view name, DWORD number);
    DidlFixedAttribute(const DidlFixedAttribute&) = delete;
    DidlFixedAttribute& operator=(const DidlFixedAttribute&) = delete;

    std::wstring_view GetName() const override { return name; }
    void GetName(std::wstring& text) const override { text = name; }
    std::wstring_view GetNamespace() const override;
    void GetNamespace(std::wstring& text) const override { text = GetNamespace(); }
    std::wstring_view GetValue() const override { return isBorrowed ? borrowedValue : ownedValue; }
    void GetValue(std::wstring& text) const override { text = GetValue(); }

private:
    std::wstring_view name;
    std::wstring_view borrowedValue;
    std::wstring ownedValue;
    bool isBorrowed = true;
};
