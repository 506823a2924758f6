#pragma once
// Where a parse reads its bytes from: text converted to UTF-8, a copy of a byte array,
// a stream or a file.
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/com/UniqueFd.h"
#include "platform/com/Variant.h"

#include <cstddef>
#include <string>

class XmlInput {
public:
    // Wide text, parsed as UTF-8 whatever its declaration says.
    static XmlInput FromWideText(std::wstring_view text);
    static XmlInput FromBytes(std::string bytes);
    // An IStream or ISequentialStream behind the object; E_INVALIDARG for neither.
    static HRESULT FromObject(IUnknown* object, XmlInput& input);
    // VT_ARRAY|VT_UI1; E_INVALIDARG for another array.
    static HRESULT FromByteArray(SAFEARRAY* array, XmlInput& input);
    // VT_UNKNOWN or VT_DISPATCH as FromObject, VT_ARRAY|VT_UI1 as FromByteArray;
    // E_INVALIDARG for any other type.
    static HRESULT FromObjectOrBytes(const VARIANT& source, XmlInput& input);
    // A local path or "file://" URL; XML_E_RESOURCE when it cannot be opened or names
    // anything but a local file.
    static HRESULT FromPath(std::wstring_view path, XmlInput& input);

    XmlInput() = default;
    XmlInput(XmlInput&& other) noexcept;
    XmlInput& operator=(XmlInput&& other) noexcept;
    XmlInput(const XmlInput&) = delete;
    XmlInput& operator=(const XmlInput&) = delete;

    // Fills up to size bytes; 0 bytes read means the end. A stream's failure is returned.
    HRESULT Read(char* buffer, std::size_t size, std::size_t* read);

    // The text was converted to UTF-8: the document's own encoding declaration must be ignored.
    bool IsForcedUtf8() const { return forcedUtf8_; }
    // Marks the bytes as UTF-8 that ignores its declaration.
    void ForceUtf8() { forcedUtf8_ = true; }
    // Known in advance for text and bytes, so that a too large input is refused unread.
    bool HasKnownSize() const { return !stream_ && !file_; }
    std::size_t KnownSize() const { return bytes_.size(); }

private:
    std::string bytes_;
    std::size_t offset_ = 0;
    ComPtr<ISequentialStream> stream_;
    UniqueFd file_;
    bool forcedUtf8_ = false;
};
