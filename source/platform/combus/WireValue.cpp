/*
 * Converts variants to and from a neutral WireValue, and WireValues to and from D-Bus messages. An
 * outgoing value passes through ToWire and then AppendWire; an incoming one passes through
 * ReadWire and then FromWire. The first and last of these steps deal with COM objects and strings,
 * the middle two with the message alone, so the halves can run on different threads. The type
 * letter picks the field that holds the payload, and all four switches must agree on it. Variant
 * types that have no bus type of their own travel as a structure of their tag and a number.
 */
#include "platform/combus/WireValue.h"

#include "platform/com/ComPtr.h"
#include "platform/text/Utf.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

namespace {

// Stands for a null object, because an object path on the bus cannot be empty.
constexpr char kNoObject[] = "/";

WireValue Integer(char type, std::int64_t value)
{
    WireValue wire;
    wire.type = type;
    wire.integer = value;
    return wire;
}

// Leaves the type at its default 'r'. Both payload fields are filled, but AppendWire sends one of
// them, chosen by RealTag.
WireValue Tagged(VARTYPE tag, std::int64_t integer, double real = 0)
{
    WireValue wire;
    wire.tag = tag;
    wire.integer = integer;
    wire.real = real;
    return wire;
}

// Picks the (qd) shape over (qx). A tag listed here must also be read from `real` in FromWire, and
// a tag left out must be read from `integer`.
bool RealTag(VARTYPE tag)
{
    return tag == VT_DATE || tag == VT_R4;
}

// The value a by-reference variant points to, as a plain variant (no reference taken).
bool Dereference(const VARIANT& value, VARIANT* plain)
{
    if ((value.vt & VT_BYREF) == 0) {
        *plain = value;
        return true;
    }
    if (value.byref == nullptr)
        return false;
    const auto type = static_cast<VARTYPE>(value.vt & ~VT_BYREF);
    // One level of indirection is followed: a reference to a variant that is itself a reference is
    // refused.
    if (type == VT_VARIANT) {
        *plain = *value.pvarVal;
        return (plain->vt & VT_BYREF) == 0;
    }
    VariantInit(plain);
    plain->vt = type;
    switch (type) {
    case VT_I1:
    case VT_UI1:
        // The members of a variant share storage, so a copy of the right width is enough whatever
        // the type. A VT_I1 byte 0xFF copied through bVal reads as -1 through cVal.
        plain->bVal = *value.pbVal;
        return true;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        plain->iVal = *value.piVal;
        return true;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_R4:
        // VT_R4 is copied as four raw bytes and not converted: 1.0f arrives as the bits 0x3F800000
        // and reads back as 1.0f through fltVal.
        plain->lVal = *value.plVal;
        return true;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_DATE:
    case VT_CY:
        plain->llVal = *value.pllVal;
        return true;
    case VT_BSTR:
        // Strings and objects are borrowed: the pointer is copied without a new string or
        // reference. The plain variant must therefore never be cleared, and it must not outlive
        // the source.
        plain->bstrVal = *value.pbstrVal;
        return true;
    case VT_DISPATCH:
    case VT_UNKNOWN:
        plain->punkVal = *value.ppunkVal;
        return true;
    default:
        return false;
    }
}

} // namespace

// Works on the dereferenced copy, so a VT_BYREF | VT_I4 argument takes the same branch as a VT_I4.
// The exporter is called for non-null objects alone.
HRESULT ToWire(const VARIANT& value, const ObjectExporter& exporter, WireValue* wire)
{
    VARIANT plain;
    if (!Dereference(value, &plain))
        return DISP_E_BADVARTYPE;
    switch (plain.vt) {
    case VT_EMPTY:
    case VT_NULL:
        *wire = Tagged(plain.vt, 0);
        return S_OK;
    // COM marks an omitted optional argument with a VT_ERROR value, so the code has to survive the
    // trip with its type.
    case VT_ERROR:
        *wire = Tagged(VT_ERROR, plain.scode);
        return S_OK;
    // Currency is a 64-bit integer scaled by 10,000, so 12.50 travels as 125000 with no rounding.
    case VT_CY:
        *wire = Tagged(VT_CY, plain.llVal);
        return S_OK;
    case VT_DATE:
        *wire = Tagged(VT_DATE, 0, plain.date);
        return S_OK;
    // Widening a float to a double is exact, so narrowing it in FromWire gives the same float
    // back.
    case VT_R4:
        *wire = Tagged(VT_R4, 0, plain.fltVal);
        return S_OK;
    // The bus has no signed byte, so the value widens to 16 bits and arrives as VT_I2: a VT_I1 of
    // -5 becomes a VT_I2 of -5.
    case VT_I1:
        *wire = Integer('n', plain.cVal);
        return S_OK;
    case VT_I2:
        *wire = Integer('n', plain.iVal);
        return S_OK;
    case VT_I4:
        *wire = Integer('i', plain.lVal);
        return S_OK;
    // Shares the bus type of VT_I4 and comes back as VT_I4; VT_UINT likewise comes back as VT_UI4.
    case VT_INT:
        *wire = Integer('i', plain.intVal);
        return S_OK;
    case VT_I8:
        *wire = Integer('x', plain.llVal);
        return S_OK;
    case VT_UI1:
        *wire = Integer('y', plain.bVal);
        return S_OK;
    case VT_UI2:
        *wire = Integer('q', plain.uiVal);
        return S_OK;
    case VT_UI4:
        *wire = Integer('u', plain.ulVal);
        return S_OK;
    case VT_UINT:
        *wire = Integer('u', plain.uintVal);
        return S_OK;
    // Values above the signed range are kept as their bits: the largest unsigned value is held as
    // -1, and the casts in AppendWire and FromWire restore it.
    case VT_UI8:
        *wire = Integer('t', static_cast<std::int64_t>(plain.ullVal));
        return S_OK;
    case VT_BOOL:
        *wire = Integer('b', plain.boolVal != VARIANT_FALSE ? 1 : 0);
        return S_OK;
    case VT_R8:
        *wire = WireValue{};
        wire->type = 'd';
        wire->real = plain.dblVal;
        return S_OK;
    case VT_BSTR:
        *wire = WireValue{};
        wire->type = 's';
        wire->text = WideToUtf8(BstrView(plain.bstrVal));
        return S_OK;
    case VT_DISPATCH:
    case VT_UNKNOWN: {
        *wire = WireValue{};
        wire->type = 'o';
        if (plain.punkVal == nullptr) {
            wire->text = kNoObject;
            return S_OK;
        }
        // Objects are exported through IDispatch, so a VT_UNKNOWN that lacks it is refused, and
        // one that has it arrives as VT_DISPATCH. The reference taken here is dropped on return,
        // so an exporter that keeps the object needs one of its own.
        ComPtr<IDispatch> object;
        const HRESULT hr =
            plain.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object.GetAddressOf()));
        return SUCCEEDED(hr) ? exporter(object.Get(), &wire->text) : DISP_E_BADVARTYPE;
    }
    default:
        return DISP_E_BADVARTYPE;
    }
}

// Overwrites the variant without releasing what it held, so the caller must clear an old value
// first. String and object branches set vt after the value has been obtained; a failure there
// leaves VT_EMPTY, with nothing to free.
HRESULT FromWire(const WireValue& wire, const ObjectImporter& importer, VARIANT* value)
{
    VariantInit(value);
    switch (wire.type) {
    case 'i':
        value->vt = VT_I4;
        value->lVal = static_cast<LONG>(wire.integer);
        return S_OK;
    case 'u':
        value->vt = VT_UI4;
        value->ulVal = static_cast<ULONG>(wire.integer);
        return S_OK;
    case 'x':
        value->vt = VT_I8;
        value->llVal = wire.integer;
        return S_OK;
    case 't':
        value->vt = VT_UI8;
        value->ullVal = static_cast<ULONGLONG>(wire.integer);
        return S_OK;
    case 'y':
        value->vt = VT_UI1;
        value->bVal = static_cast<BYTE>(wire.integer);
        return S_OK;
    case 'n':
        value->vt = VT_I2;
        value->iVal = static_cast<SHORT>(wire.integer);
        return S_OK;
    case 'q':
        value->vt = VT_UI2;
        value->uiVal = static_cast<USHORT>(wire.integer);
        return S_OK;
    case 'b':
        value->vt = VT_BOOL;
        // VARIANT_TRUE is -1, not 1, so the bus's 1 has to be translated.
        value->boolVal = wire.integer != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case 'd':
        value->vt = VT_R8;
        value->dblVal = wire.real;
        return S_OK;
    case 's': {
        const std::wstring text = Utf8ToWide(wire.text);
        value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (value->bstrVal == nullptr)
            return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        return S_OK;
    }
    case 'o': {
        IDispatch* object = nullptr;
        // The process's own object takes precedence over the path, and the importer is not asked.
        // Detach hands the copy's reference to the variant, while the wire value keeps its own.
        if (wire.own) {
            object = ComPtr<IDispatch>(wire.own).Detach();
        } else if (wire.text != kNoObject) {
            const HRESULT hr = importer(wire.text, &object);
            if (FAILED(hr))
                return hr;
        }
        // A "/" path ends here with a null pointer: the result is a VT_DISPATCH holding nothing,
        // not VT_EMPTY.
        value->vt = VT_DISPATCH;
        value->pdispVal = object;
        return S_OK;
    }
    case 'r':
        switch (wire.tag) {
        case VT_EMPTY:
        case VT_NULL:
            value->vt = wire.tag;
            return S_OK;
        case VT_ERROR:
            value->vt = VT_ERROR;
            value->scode = static_cast<SCODE>(wire.integer);
            return S_OK;
        case VT_CY:
            value->vt = VT_CY;
            value->llVal = wire.integer;
            return S_OK;
        case VT_DATE:
            value->vt = VT_DATE;
            value->date = wire.real;
            return S_OK;
        case VT_R4:
            value->vt = VT_R4;
            value->fltVal = static_cast<FLOAT>(wire.real);
            return S_OK;
        default:
            return DISP_E_BADVARTYPE;
        }
    default:
        return DISP_E_BADVARTYPE;
    }
}

// sd_bus_message_append is variadic and trusts the signature string, so each argument must have
// exactly the width its letter calls for. An 'i' needs the 64-bit field cut to 32 bits, and a 'b'
// is passed as an int.
int AppendWire(sd_bus_message* message, const WireValue& wire)
{
    switch (wire.type) {
    case 'i':
        return sd_bus_message_append(message, "v", "i", static_cast<std::int32_t>(wire.integer));
    case 'u':
        return sd_bus_message_append(message, "v", "u", static_cast<std::uint32_t>(wire.integer));
    case 'x':
        return sd_bus_message_append(message, "v", "x", wire.integer);
    case 't':
        return sd_bus_message_append(message, "v", "t", static_cast<std::uint64_t>(wire.integer));
    case 'y':
        return sd_bus_message_append(message, "v", "y", static_cast<std::uint8_t>(wire.integer));
    case 'n':
        return sd_bus_message_append(message, "v", "n", static_cast<std::int16_t>(wire.integer));
    case 'q':
        return sd_bus_message_append(message, "v", "q", static_cast<std::uint16_t>(wire.integer));
    case 'b':
        return sd_bus_message_append(message, "v", "b", static_cast<int>(wire.integer != 0));
    case 'd':
        return sd_bus_message_append(message, "v", "d", wire.real);
    case 's':
        return sd_bus_message_append(message, "v", "s", wire.text.c_str());
    case 'o':
        return sd_bus_message_append(message, "v", "o", wire.text.c_str());
    case 'r':
        // A VT_DATE of 1.5 is sent as (7, 1.5) with shape (qd), and a VT_CY of 12.50 as (6,
        // 125000) with shape (qx).
        if (RealTag(wire.tag))
            return sd_bus_message_append(message, "v", "(qd)", wire.tag, wire.real);
        return sd_bus_message_append(message, "v", "(qx)", wire.tag, wire.integer);
    default:
        return -EINVAL;
    }
}

int ReadWire(sd_bus_message* message, WireValue* wire)
{
    const char* contents = nullptr;
    int result = sd_bus_message_peek_type(message, nullptr, &contents);
    // Zero means that nothing is left to read, which is an error here because a value was
    // expected.
    if (result <= 0)
        return result < 0 ? result : -EINVAL;
    result = sd_bus_message_enter_container(message, 'v', contents);
    if (result < 0)
        return result;
    *wire = WireValue{};
    const std::string shape(contents);
    // The length is tested first so that a longer signature such as "as" is not taken for its
    // first letter. The letters must match the cases of AppendWire.
    if (shape.size() == 1 && std::strchr("iuxtynqbdso", shape[0]) != nullptr) {
        wire->type = shape[0];
        switch (shape[0]) {
        case 'i': {
            // sd-bus writes as many bytes as the type has, so narrower types are read into a
            // variable of their own width and then widened into the 64-bit field.
            std::int32_t v = 0;
            result = sd_bus_message_read_basic(message, 'i', &v);
            wire->integer = v;
            break;
        }
        case 'u': {
            std::uint32_t v = 0;
            result = sd_bus_message_read_basic(message, 'u', &v);
            wire->integer = v;
            break;
        }
        case 'x':
            result = sd_bus_message_read_basic(message, 'x', &wire->integer);
            break;
        case 't': {
            std::uint64_t v = 0;
            result = sd_bus_message_read_basic(message, 't', &v);
            wire->integer = static_cast<std::int64_t>(v);
            break;
        }
        case 'y': {
            std::uint8_t v = 0;
            result = sd_bus_message_read_basic(message, 'y', &v);
            wire->integer = v;
            break;
        }
        case 'n': {
            std::int16_t v = 0;
            result = sd_bus_message_read_basic(message, 'n', &v);
            wire->integer = v;
            break;
        }
        case 'q': {
            std::uint16_t v = 0;
            result = sd_bus_message_read_basic(message, 'q', &v);
            wire->integer = v;
            break;
        }
        case 'b': {
            // sd-bus stores a boolean as an int, so a C++ bool would be too small.
            int v = 0;
            result = sd_bus_message_read_basic(message, 'b', &v);
            wire->integer = v;
            break;
        }
        case 'd':
            result = sd_bus_message_read_basic(message, 'd', &wire->real);
            break;
        default: {
            // Handles 's' and 'o'. The pointer refers to memory of the message, so the text is
            // copied to outlive it.
            const char* text = nullptr;
            result = sd_bus_message_read_basic(message, shape[0], &text);
            if (result >= 0)
                wire->text = text;
        }
        }
    } else if (shape == "(qx)") {
        // The type stays 'r' from the reset above. The tag is not checked here; FromWire refuses
        // one it does not know.
        result = sd_bus_message_read(message, "(qx)", &wire->tag, &wire->integer);
    } else if (shape == "(qd)") {
        result = sd_bus_message_read(message, "(qd)", &wire->tag, &wire->real);
    } else {
        return -EINVAL;
    }
    // An error returns with the variant still entered, so the caller should give up on the message
    // and not read on.
    if (result < 0)
        return result;
    return sd_bus_message_exit_container(message);
}

int AppendWireArray(sd_bus_message* message, const std::vector<WireValue>& values)
{
    int result = sd_bus_message_open_container(message, 'a', "v");
    for (const WireValue& value : values) {
        // After the first failure the remaining values are skipped and its error is returned, with
        // the array left open. An empty vector still writes an empty array.
        if (result >= 0)
            result = AppendWire(message, value);
    }
    return result >= 0 ? sd_bus_message_close_container(message) : result;
}

int ReadWireArray(sd_bus_message* message, std::vector<WireValue>* values)
{
    int result = sd_bus_message_enter_container(message, 'a', "v");
    if (result < 0)
        return result;
    // The call gives 0 while elements remain, a positive number at the end of the array and a
    // negative errno on failure.
    while ((result = sd_bus_message_at_end(message, false)) == 0) {
        WireValue value;
        result = ReadWire(message, &value);
        if (result < 0)
            return result;
        // Values are added to what the vector already holds, and those read before a failure stay
        // in it.
        values->push_back(std::move(value));
    }
    return result < 0 ? result : sd_bus_message_exit_container(message);
}
