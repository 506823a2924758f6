/*
 * Writes a property bag to a stream and reads it back. A bag is a DWORD count followed by its
 * entries, each a name, a DWORD variant type and a value whose form depends on that type: nothing
 * for empty and null, a nested bag for objects, text for the rest. BagWriter and BagReader mirror
 * each other and recurse for nested bags, so a change to the format has to be made in both. Both
 * carry the nesting depth, starting at 0, and hold the stream as a plain pointer that the caller
 * keeps alive.
 */
#include "common/PropertyBag.h"

#include "platform/com/Bstr.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <array>

namespace {

// The result of a load that ran out of bytes.
constexpr HRESULT kShortRead = HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
// The result of a load that met a bag nested too deep.
constexpr HRESULT kTooDeep = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
// Strings are read in pieces, so a count larger than the bytes left costs nothing.
constexpr ULONG kReadUnits = 4096;

class BagWriter {
public:
    explicit BagWriter(IStream* stream) : stream_(stream) {}

    // The byte order is fixed as low byte first, whatever the processor: 305 (0x131) is written as
    // 31 01 00 00.
    HRESULT WriteDword(DWORD value)
    {
        const std::array<BYTE, 4> bytes{static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                                        static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
        return WriteBytes(bytes.data(), bytes.size());
    }

    // The length prefix counts UTF-16 units, not bytes or characters: "Ab" becomes 02 00 00 00 41
    // 00 62 00, and a character outside the basic plane counts as two.
    HRESULT WriteString(std::wstring_view text)
    {
        const std::u16string units = WideToUtf16(text);
        std::vector<BYTE> bytes;
        bytes.reserve(units.size() * 2);
        for (char16_t unit : units) {
            bytes.push_back(static_cast<BYTE>(unit));
            bytes.push_back(static_cast<BYTE>(unit >> 8));
        }
        if (HRESULT hr = WriteDword(static_cast<DWORD>(units.size())); FAILED(hr))
            return hr;
        return WriteBytes(bytes.data(), bytes.size());
    }

    // lastConversion keeps the result of the latest text conversion over the whole tree.
    HRESULT WriteBag(ILumaroPropertyBag* bag, int depth, HRESULT& lastConversion)
    {
        LONG count = 0;
        if (HRESULT hr = bag->Count(&count); FAILED(hr))
            return hr;
        if (HRESULT hr = WriteDword(static_cast<DWORD>(count)); FAILED(hr))
            return hr;
        for (LONG index = 0; index < count; ++index) {
            Bstr name;
            Variant value;
            // The count is already in the stream, so an entry is written whatever these two calls
            // return; leaving one out would make the reader take later bytes for it.
            bag->GetPropertyName(index, &name);
            bag->GetProperty(index, &value);
            if (HRESULT hr = WriteString(name.view()); FAILED(hr))
                return hr;
            if (HRESULT hr = WriteValue(value, depth, lastConversion); FAILED(hr))
                return hr;
        }
        return S_OK;
    }

private:
    HRESULT WriteValue(const Variant& value, int depth, HRESULT& lastConversion)
    {
        if (value.vt == VT_EMPTY || value.vt == VT_NULL)
            return WriteDword(value.vt);
        // An object is written only if it is a bag and the limit is not reached; otherwise a null
        // takes its place. The limit also ends the recursion for a bag that contains itself, and
        // as the reader applies the same one, it does not meet kTooDeep in a stream written here.
        if (value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN) {
            ComPtr<ILumaroPropertyBag> nested;
            if (value.punkVal && depth < PropertyBag::kMaxNesting
                && SUCCEEDED(value.punkVal->QueryInterface(ILumaroPropertyBag::Iid, reinterpret_cast<void**>(&nested)))
                && nested) {
                if (HRESULT hr = WriteDword(value.vt); FAILED(hr))
                    return hr;
                return WriteBag(nested.Get(), depth + 1, lastConversion);
            }
            return WriteDword(VT_NULL);
        }
        // Other types are stored as text under their original type, so the reader can convert
        // back. The conversion comes before the type is written because a failed one must put
        // VT_NULL there, which has no text after it.
        Variant text;
        lastConversion = VariantChangeType(&text, &value, 0, VT_BSTR);
        if (FAILED(lastConversion))
            return WriteDword(VT_NULL);
        if (HRESULT hr = WriteDword(value.vt); FAILED(hr))
            return hr;
        return WriteString(BstrView(text.bstrVal));
    }

    HRESULT WriteBytes(const BYTE* bytes, std::size_t size)
    {
        if (size == 0)
            return S_OK; // an empty text has no units, and streams refuse a null buffer
        ULONG written = 0;
        HRESULT hr = stream_->Write(bytes, static_cast<ULONG>(size), &written);
        if (FAILED(hr))
            return hr;
        return written == size ? S_OK : STG_E_MEDIUMFULL;
    }

    IStream* stream_;
};

class BagReader {
public:
    explicit BagReader(IStream* stream) : stream_(stream) {}

    HRESULT ReadDword(DWORD& value)
    {
        std::array<BYTE, 4> bytes{};
        if (HRESULT hr = ReadBytes(bytes.data(), bytes.size()); FAILED(hr))
            return hr;
        // A byte is promoted to int before shifting, so the top one is cast first: 0x80 shifted by
        // 24 does not fit a signed 32-bit int.
        value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
        return S_OK;
    }

    HRESULT ReadString(std::wstring& text)
    {
        DWORD count = 0;
        if (HRESULT hr = ReadDword(count); FAILED(hr))
            return hr;
        std::u16string units;
        std::vector<BYTE> bytes;
        while (units.size() < count) {
            // A count of 5000 is read as 4096 and then 904 units; a false count fails at the first
            // piece the stream cannot fill, before memory for the whole count is taken.
            const ULONG piece = std::min<ULONG>(kReadUnits, count - static_cast<ULONG>(units.size()));
            bytes.resize(piece * 2);
            if (HRESULT hr = ReadBytes(bytes.data(), piece * 2); FAILED(hr))
                return hr;
            for (ULONG at = 0; at < piece; ++at)
                units.push_back(static_cast<char16_t>(bytes[2 * at] | (bytes[2 * at + 1] << 8)));
        }
        text = Utf16ToWide(units);
        return S_OK;
    }

    // Entries are added as they are read, so after a failure the bag keeps what came before it.
    // The first failure ends the loop, a value that will not convert included.
    HRESULT ReadBag(PropertyBag& bag, int depth)
    {
        DWORD count = 0;
        if (HRESULT hr = ReadDword(count); FAILED(hr))
            return hr;
        for (DWORD entry = 0; entry < count; ++entry) {
            std::wstring name;
            DWORD type = 0;
            if (HRESULT hr = ReadString(name); FAILED(hr))
                return hr;
            if (HRESULT hr = ReadDword(type); FAILED(hr))
                return hr;
            Variant value;
            const HRESULT hr = ReadValue(type, depth, value);
            // Only a nested bag can come back set together with a failure. It is added with what
            // it holds, and then the failure stops this level too, since the stream position is no
            // longer known to be at an entry.
            const bool partialBag = value.vt == VT_DISPATCH || value.vt == VT_UNKNOWN;
            if (SUCCEEDED(hr) || partialBag)
                bag.AddProperty(Bstr(name).Get(), value);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

private:
    // A nested bag that ends early is still handed back in value, with what it read.
    HRESULT ReadValue(DWORD type, int depth, Variant& value)
    {
        // A new Variant is already VT_EMPTY, so there is nothing to set or read.
        if (type == VT_EMPTY)
            return S_OK;
        if (type == VT_NULL) {
            value.vt = VT_NULL;
            return S_OK;
        }
        if (type == VT_DISPATCH || type == VT_UNKNOWN) {
            if (depth >= PropertyBag::kMaxNesting)
                return kTooDeep;
            ComPtr<PropertyBag> nested = MakeComObject<PropertyBag>();
            if (!nested)
                return E_OUTOFMEMORY;
            HRESULT hr = ReadBag(*nested, depth + 1);
            ILumaroPropertyBag* object = nested.Get();
            value = type == VT_DISPATCH ? Variant(static_cast<IDispatch*>(object))
                                        : Variant(static_cast<IUnknown*>(object));
            return hr;
        }
        std::wstring text;
        if (HRESULT hr = ReadString(text); FAILED(hr))
            return hr;
        // The later cast to VARTYPE keeps 16 bits, so 0x10008 would pass as 8, VT_BSTR, without
        // this check. It also refuses the array and by-reference flags, which lie above the mask.
        if (type > VT_TYPEMASK)
            return DISP_E_BADVARTYPE;
        Variant source(std::wstring_view{text});
        return VariantChangeType(&value, &source, 0, static_cast<VARTYPE>(type));
    }

    HRESULT ReadBytes(BYTE* bytes, ULONG size)
    {
        ULONG read = 0;
        HRESULT hr = stream_->Read(bytes, size, &read);
        if (FAILED(hr))
            return hr;
        // A stream may report success at its end with fewer bytes than asked, so the count
        // decides, not the result alone.
        return read == size ? S_OK : kShortRead;
    }

    IStream* stream_;
};

} // namespace

// A conversion failure is returned only after the whole tree has been written, so the stream can
// be complete although the result is a failure.
HRESULT PropertyBag::SaveToStream(IStream* stream, ILumaroPropertyBag* bag)
{
    if (!stream || !bag)
        return E_POINTER;
    HRESULT lastConversion = S_OK;
    if (HRESULT hr = BagWriter(stream).WriteBag(bag, 0, lastConversion); FAILED(hr))
        return hr;
    return lastConversion;
}

HRESULT PropertyBag::LoadFromStream(IStream* stream, const std::wstring& name, ILumaroPropertyBag** bag)
{
    if (!bag)
        return E_POINTER;
    *bag = nullptr;
    if (!stream)
        return E_POINTER;
    ComPtr<PropertyBag> created = MakeComObject<PropertyBag>();
    if (!created)
        return E_OUTOFMEMORY;
    created->name_ = name;
    *bag = ComPtr<ILumaroPropertyBag>(created).Detach();
    // The bag was handed out before reading, so the caller gets it, and must release it, even when
    // this returns a failure. The reference held by created keeps it usable here.
    return BagReader(stream).ReadBag(*created, 0);
}
