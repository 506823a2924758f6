#pragma once
// One attribute of a property element or of an object, owned by its element.
#include "medialib/didl/IMediaAttribute.h"
#include "medialib/didl/IdString.h"
#include "platform/com/HResult.h"

#include <memory>

class MediaAttribute final : public IMediaAttribute {
public:
    // The pointer forms give IdString::GetText, the copy forms IdString::CopyText.
    std::wstring_view GetName() const override { return name.GetText(); }
    void GetName(std::wstring& text) const override { name.CopyText(text); }
    std::wstring_view GetNamespace() const override { return namespaceUri.GetText(); }
    void GetNamespace(std::wstring& text) const override { namespaceUri.CopyText(text); }
    std::wstring_view GetValue() const override { return value.GetText(); }
    void GetValue(std::wstring& text) const override { value.CopyText(text); }

    void SetName(std::wstring_view text) { name.SetText(text); }
    void SetNamespace(std::wstring_view text) { namespaceUri.SetText(text); }
    void SetValue(std::wstring_view text) { value.SetText(text); }

    // A deep copy: texts, set marks and ids. E_OUTOFMEMORY when it cannot be made.
    HRESULT Clone(std::unique_ptr<MediaAttribute>* copy) const;

    // The qualified name as written; id = its Name id.
    IdString name;
    // Often left empty; id = its Uri id.
    IdString namespaceUri;
    // id = its Value id.
    IdString value;
};
