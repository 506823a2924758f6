#pragma once
// What the DIDL-Lite writer reads of an attribute. The object model's attributes and
// the writer's own fixed attributes both answer it.
#include <string>
#include <string_view>

class IMediaAttribute {
public:
    virtual ~IMediaAttribute() = default;

    // The qualified name as written ("protocolInfo", "xml:lang").
    virtual std::wstring_view GetName() const = 0;
    virtual void GetName(std::wstring& name) const = 0;
    virtual std::wstring_view GetNamespace() const = 0;
    virtual void GetNamespace(std::wstring& uri) const = 0;
    virtual std::wstring_view GetValue() const = 0;
    virtual void GetValue(std::wstring& value) const = 0;
    // Writes ` name="value"` to the debug output.
    void Dump() const;
};
