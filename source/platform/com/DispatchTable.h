#pragma once
// Table-driven IDispatch: a table names the members of a dual interface, and Invoke
// calls them through the interface's vtable with converted arguments.
//
//   inline constexpr DispatchEntry PlayerDispatch[] = {
//       DispatchMethod<&IPlayer::Play>(L"Play", 1, 1),   // the last parameter optional
//       DispatchPropertyGet<&IPlayer::get_Volume>(L"Volume", 2),
//       DispatchPropertyPut<&IPlayer::put_Volume>(L"Volume", 2),
//   };
//   class Player : public ComObject<DispatchImpl<IPlayer, PlayerDispatch>> { ... };
//
// Parameter types: LONG (also INT), SHORT, BYTE, USHORT, ULONG (also UINT), LONGLONG,
// ULONGLONG, float, double (also DATE, read as a number), an enumeration (read as a
// LONG), VARIANT_BOOL, BSTR or
// const OLECHAR*, IUnknown*, IDispatch*, a pointer to another interface (found through
// QueryInterface; empty and null give a null pointer), VARIANT, and const VARIANT* /
// VARIANT* for an [in] VARIANT. Each argument is converted with
// VariantChangeType; a failure gives DISP_E_TYPEMISMATCH with the argument's index in
// rgvarg. A method or property get whose last parameter is a pointer to one of these
// types (BSTR*, LONG*, VARIANT*, IDispatch**, IFoo**, ...) returns it as the result.
// A missing optional argument (absent, or VT_ERROR DISP_E_PARAMNOTFOUND) reaches a
// VARIANT parameter as VT_ERROR DISP_E_PARAMNOTFOUND and any other parameter as zero
// (a null BSTR or pointer). A property put takes its value from the named argument
// DISPID_PROPERTYPUT. Member names match without regard to the case of ASCII letters.
#include "platform/com/ComPtr.h"
#include "platform/com/Dispatch.h"
#include "platform/com/Variant.h"

#include <array>
#include <cstddef>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>

class DispatchCall;

struct DispatchEntry {
    const wchar_t* name;
    DISPID dispId;
    WORD kind; // DISPATCH_METHOD, DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT or DISPATCH_PROPERTYPUTREF
    UINT parameterCount; // parameters taken from the arguments (a put's value included)
    UINT optionalCount; // trailing parameters that may be missing
    HRESULT (*invoke)(IDispatch* target, DispatchCall& call);
};

// The arguments of one Invoke, as the members of a table entry see them.
class DispatchCall {
public:
    DispatchCall(const DispatchEntry& entry, DISPPARAMS& parameters, VARIANT* result, UINT* argumentError);

    // The argument for parameter `index` (declaration order), or null when it is
    // missing; DISP_E_PARAMNOTOPTIONAL when a required one is marked missing.
    HRESULT Fetch(UINT index, const VARIANT** argument);
    // Records the failing parameter's index in rgvarg for the caller.
    void SetArgumentError(UINT index);
    VARIANT* Result() const { return result_; }

private:
    UINT Slot(UINT index) const;

    const DispatchEntry& entry_;
    DISPPARAMS& parameters_;
    VARIANT* result_;
    UINT* argumentError_;
};

// GetIDsOfNames over a table: the first name is the member; further names (named
// parameters) are not known and give DISPID_UNKNOWN with DISP_E_UNKNOWNNAME.
HRESULT DispatchGetIDsOfNames(std::span<const DispatchEntry> table, REFIID riid, LPOLESTR* names, UINT nameCount,
                              DISPID* dispIds);
// The member kinds and parameter counts of dispId in a table (IDispatchMemberInfo).
HRESULT DispatchGetMemberInfo(std::span<const DispatchEntry> table, DISPID dispId, WORD* kinds, UINT* parameterCount,
                              UINT* optionalCount);
// Invoke over a table; target is the table's interface.
HRESULT DispatchInvoke(std::span<const DispatchEntry> table, IDispatch* target, DISPID dispId, REFIID riid, WORD flags,
                       DISPPARAMS* parameters, VARIANT* result, UINT* argumentError);

namespace DispatchDetail {
template <class T>
struct MemberTraits;

template <class C, class... A>
struct MemberTraits<HRESULT (C::*)(A...)> {
    using Class = C;
    using Parameters = std::tuple<A...>;
    static constexpr std::size_t Count = sizeof...(A);
};

template <class C, class... A>
struct MemberTraits<HRESULT (C::*)(A...) noexcept> : MemberTraits<HRESULT (C::*)(A...)> {};

// The VARIANT field that holds a T.
template <class T>
struct Field {
    static constexpr bool Defined = false;
};

#define LUMARO_DISPATCH_FIELD(Type, TypeCode, Member)                                                                  \
    template <>                                                                                                        \
    struct Field<Type> {                                                                                               \
        static constexpr bool Defined = true;                                                                          \
        static constexpr VARTYPE Vt = TypeCode;                                                                        \
        static Type& Of(VARIANT& variant) { return variant.Member; }                                                   \
    };
LUMARO_DISPATCH_FIELD(LONG, VT_I4, lVal)
LUMARO_DISPATCH_FIELD(SHORT, VT_I2, iVal)
LUMARO_DISPATCH_FIELD(BYTE, VT_UI1, bVal)
LUMARO_DISPATCH_FIELD(USHORT, VT_UI2, uiVal)
LUMARO_DISPATCH_FIELD(ULONG, VT_UI4, ulVal)
LUMARO_DISPATCH_FIELD(LONGLONG, VT_I8, llVal)
LUMARO_DISPATCH_FIELD(ULONGLONG, VT_UI8, ullVal)
LUMARO_DISPATCH_FIELD(float, VT_R4, fltVal)
LUMARO_DISPATCH_FIELD(double, VT_R8, dblVal)
LUMARO_DISPATCH_FIELD(VARIANT_BOOL, VT_BOOL, boolVal)
LUMARO_DISPATCH_FIELD(BSTR, VT_BSTR, bstrVal)
LUMARO_DISPATCH_FIELD(IUnknown*, VT_UNKNOWN, punkVal)
LUMARO_DISPATCH_FIELD(IDispatch*, VT_DISPATCH, pdispVal)
#undef LUMARO_DISPATCH_FIELD

// A pointer to an interface other than IUnknown and IDispatch.
template <class T>
constexpr bool IsOtherInterfacePointer()
{
    if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<T>>;
        return std::is_class_v<
                   Pointee> && std::is_base_of_v<IUnknown, Pointee> && !std::is_same_v<Pointee, IUnknown> && !std::is_same_v<Pointee, IDispatch>;
    }
    return false;
}

template <class T>
constexpr bool IsResultPointer()
{
    if constexpr (std::is_pointer_v<T>) {
        using Pointee = std::remove_pointer_t<T>;
        return !std::is_const_v<
                   Pointee> && (Field<Pointee>::Defined || std::is_same_v<Pointee, VARIANT> || IsOtherInterfacePointer<Pointee>());
    }
    return false;
}

// Empty and null arguments stand for a null object pointer.
inline bool IsNoObject(const VARIANT* source)
{
    return source->vt == VT_EMPTY || source->vt == VT_NULL;
}

// Holds one converted argument for the length of the call.
template <class T, class = void>
class Argument {
    static_assert(sizeof(T) == 0, "parameter type not supported by table-driven dispatch");
};

template <class T>
class Argument<T, std::enable_if_t<Field<T>::Defined>> {
public:
    HRESULT Load(const VARIANT* source)
    {
        if (!source)
            return S_OK;
        if constexpr (Field<T>::Vt == VT_UNKNOWN || Field<T>::Vt == VT_DISPATCH) {
            if (IsNoObject(source))
                return S_OK;
        }
        return VariantChangeType(&value_, source, 0, Field<T>::Vt);
    }
    T Value() { return value_.vt == VT_EMPTY ? T{} : Field<T>::Of(value_); }

private:
    Variant value_;
};

// An enumeration parameter (other than VARIANT_BOOL) takes the argument as a 32-bit integer.
template <class T>
class Argument<T, std::enable_if_t<std::is_enum_v<T> && !Field<T>::Defined>> {
public:
    HRESULT Load(const VARIANT* source) { return source ? VariantChangeType(&value_, source, 0, VT_I4) : S_OK; }
    T Value() { return static_cast<T>(value_.vt == VT_I4 ? value_.lVal : 0); }

private:
    Variant value_;
};

// A read-only string parameter takes the converted BSTR.
template <>
class Argument<const OLECHAR*> {
public:
    HRESULT Load(const VARIANT* source) { return source ? VariantChangeType(&value_, source, 0, VT_BSTR) : S_OK; }
    const OLECHAR* Value() { return value_.vt == VT_BSTR ? value_.bstrVal : nullptr; }

private:
    Variant value_;
};

class VariantArgument {
public:
    HRESULT Load(const VARIANT* source)
    {
        if (source && source->vt == (VT_BYREF | VT_VARIANT) && source->pvarVal)
            source = source->pvarVal;
        if (source) {
            value_ = *source;
        } else {
            VariantInit(&value_);
            value_.vt = VT_ERROR;
            value_.scode = DISP_E_PARAMNOTFOUND;
        }
        return S_OK;
    }

protected:
    VARIANT value_{}; // a view of the caller's argument: not owned
};

template <>
class Argument<VARIANT> : public VariantArgument {
public:
    VARIANT Value() { return value_; }
};

template <>
class Argument<VARIANT*> : public VariantArgument {
public:
    VARIANT* Value() { return &value_; }
};

template <>
class Argument<const VARIANT*> : public VariantArgument {
public:
    const VARIANT* Value() { return &value_; }
};

template <class T>
class Argument<T, std::enable_if_t<IsOtherInterfacePointer<T>()>> {
    using Interface = std::remove_cv_t<std::remove_pointer_t<T>>;

public:
    HRESULT Load(const VARIANT* source)
    {
        if (!source || IsNoObject(source))
            return S_OK;
        Variant object;
        HRESULT hr = VariantChangeType(&object, source, 0, VT_UNKNOWN);
        if (FAILED(hr) || !object.punkVal)
            return hr;
        return object.punkVal->QueryInterface(IidOf<Interface>(), reinterpret_cast<void**>(value_.GetAddressOf()));
    }
    T Value() { return value_.Get(); }

private:
    ComPtr<Interface> value_;
};

// Receives the out-value of a method or property get and hands it to the result.
template <class T>
class ResultValue {
public:
    T* Address() { return &value_; }
    void Store(VARIANT* result)
    {
        if (!result) {
            Variant discard;
            Field<T>::Of(discard) = value_;
            discard.vt = Field<T>::Vt;
            return;
        }
        VariantInit(result);
        result->vt = Field<T>::Vt;
        Field<T>::Of(*result) = value_;
    }

private:
    T value_{};
};

template <>
class ResultValue<VARIANT> {
public:
    ResultValue() { VariantInit(&value_); }
    VARIANT* Address() { return &value_; }
    void Store(VARIANT* result)
    {
        if (result)
            value_.Detach(result);
    }

private:
    Variant value_;
};

template <class I>
class InterfaceResult {
public:
    I** Address() { return &value_; }
    void Store(VARIANT* result)
    {
        Variant value;
        if constexpr (std::is_base_of_v<IDispatch, I>) {
            value.vt = VT_DISPATCH;
            value.pdispVal = value_;
        } else {
            value.vt = VT_UNKNOWN;
            value.punkVal = value_;
        }
        if (result)
            value.Detach(result);
    }

private:
    I* value_ = nullptr;
};

template <class P>
auto MakeResult()
{
    using Pointee = std::remove_pointer_t<P>;
    if constexpr (IsOtherInterfacePointer<Pointee>())
        return InterfaceResult<std::remove_pointer_t<Pointee>>{};
    else
        return ResultValue<Pointee>{};
}

template <auto Member, WORD Kind>
constexpr bool HasResult()
{
    using Traits = MemberTraits<decltype(Member)>;
    if constexpr (Kind == DISPATCH_PROPERTYPUT || Kind == DISPATCH_PROPERTYPUTREF || Traits::Count == 0)
        return false;
    else
        return IsResultPointer<std::tuple_element_t<Traits::Count - 1, typename Traits::Parameters>>();
}

template <auto Member, WORD Kind>
constexpr UINT InputCount()
{
    return static_cast<UINT>(MemberTraits<decltype(Member)>::Count - (HasResult<Member, Kind>() ? 1 : 0));
}

template <auto Member, WORD Kind, std::size_t... I>
HRESULT InvokeWith(IDispatch* target, DispatchCall& call, std::index_sequence<I...>)
{
    using Traits = MemberTraits<decltype(Member)>;
    using Parameters = typename Traits::Parameters;
    std::tuple<Argument<std::tuple_element_t<I, Parameters>>...> arguments;
    HRESULT hr = S_OK;
    [[maybe_unused]] auto load = [&](UINT index, auto& argument) {
        const VARIANT* source = nullptr;
        hr = call.Fetch(index, &source);
        if (SUCCEEDED(hr))
            hr = argument.Load(source);
        if (FAILED(hr)) {
            call.SetArgumentError(index);
            if (hr != E_OUTOFMEMORY && hr != DISP_E_PARAMNOTOPTIONAL)
                hr = DISP_E_TYPEMISMATCH;
        }
        return SUCCEEDED(hr);
    };
    if (!(load(static_cast<UINT>(I), std::get<I>(arguments)) && ...))
        return hr;

    auto* object = static_cast<typename Traits::Class*>(target);
    if constexpr (HasResult<Member, Kind>()) {
        auto result = MakeResult<std::tuple_element_t<Traits::Count - 1, Parameters>>();
        hr = (object->*Member)(std::get<I>(arguments).Value()..., result.Address());
        // An out-value a failing member left (a BSTR, a reference) is freed.
        result.Store(SUCCEEDED(hr) ? call.Result() : nullptr);
        return hr;
    } else {
        return (object->*Member)(std::get<I>(arguments).Value()...);
    }
}

template <auto Member, WORD Kind>
HRESULT InvokeMember(IDispatch* target, DispatchCall& call)
{
    return InvokeWith<Member, Kind>(target, call, std::make_index_sequence<InputCount<Member, Kind>()>{});
}

template <auto Member, WORD Kind>
constexpr DispatchEntry MakeEntry(const wchar_t* name, DISPID dispId, UINT optionalCount)
{
    using Traits = MemberTraits<decltype(Member)>;
    static_assert(std::is_base_of_v<IDispatch, typename Traits::Class>, "members of a dual interface");
    return DispatchEntry{name, dispId, Kind, InputCount<Member, Kind>(), optionalCount, &InvokeMember<Member, Kind>};
}
}

template <auto Member>
constexpr DispatchEntry DispatchMethod(const wchar_t* name, DISPID dispId, UINT optionalCount = 0)
{
    return DispatchDetail::MakeEntry<Member, DISPATCH_METHOD>(name, dispId, optionalCount);
}

// A method whose DATE result (a double to C++) is returned as VT_DATE.
template <auto Member>
constexpr DispatchEntry DispatchDateMethod(const wchar_t* name, DISPID dispId, UINT optionalCount = 0)
{
    DispatchEntry entry = DispatchDetail::MakeEntry<Member, DISPATCH_METHOD>(name, dispId, optionalCount);
    entry.invoke = [](IDispatch* target, DispatchCall& call) {
        HRESULT hr = DispatchDetail::InvokeMember<Member, DISPATCH_METHOD>(target, call);
        if (SUCCEEDED(hr) && call.Result() && call.Result()->vt == VT_R8)
            call.Result()->vt = VT_DATE;
        return hr;
    };
    return entry;
}

template <auto Member>
constexpr DispatchEntry DispatchPropertyGet(const wchar_t* name, DISPID dispId, UINT optionalCount = 0)
{
    static_assert(DispatchDetail::HasResult<Member, DISPATCH_PROPERTYGET>(), "a property get returns its value");
    return DispatchDetail::MakeEntry<Member, DISPATCH_PROPERTYGET>(name, dispId, optionalCount);
}

template <auto Member>
constexpr DispatchEntry DispatchPropertyPut(const wchar_t* name, DISPID dispId)
{
    static_assert(DispatchDetail::InputCount<Member, DISPATCH_PROPERTYPUT>() > 0, "a property put takes its value");
    return DispatchDetail::MakeEntry<Member, DISPATCH_PROPERTYPUT>(name, dispId, 0);
}

template <auto Member>
constexpr DispatchEntry DispatchPropertyPutRef(const wchar_t* name, DISPID dispId)
{
    static_assert(DispatchDetail::InputCount<Member, DISPATCH_PROPERTYPUTREF>() > 0, "a property put takes its value");
    return DispatchDetail::MakeEntry<Member, DISPATCH_PROPERTYPUTREF>(name, dispId, 0);
}

// One table made of several, in order: an interface that extends another starts its
// table with the parent's entries.
template <std::size_t... N>
constexpr auto JoinDispatchTables(const DispatchEntry (&... tables)[N])
{
    std::array<DispatchEntry, (N + ...)> joined{};
    std::size_t at = 0;
    auto append = [&](const auto& table) {
        for (const DispatchEntry& entry : table)
            joined[at++] = entry;
    };
    (append(tables), ...);
    return joined;
}

// Implements IDispatch for Interface from Table, and IDispatchMemberInfo from the same
// table as a face of the object; GetTypeInfoCount answers 0.
template <class Interface, const auto& Table>
class DispatchImpl : public Interface, public DispatchMemberInfoSource {
    static_assert(std::is_base_of_v<IDispatch, Interface>, "a dual interface derives from IDispatch");

    // Shares the object's reference count and identity.
    class MemberInfo : public IDispatchMemberInfo {
    public:
        explicit MemberInfo(Interface* owner) : owner_(owner) {}
        HRESULT QueryInterface(REFIID riid, void** object) override { return owner_->QueryInterface(riid, object); }
        ULONG AddRef() override { return owner_->AddRef(); }
        ULONG Release() override { return owner_->Release(); }
        HRESULT GetMemberInfo(DISPID dispId, WORD* kinds, UINT* parameterCount, UINT* optionalCount) override
        {
            return DispatchGetMemberInfo(Table, dispId, kinds, parameterCount, optionalCount);
        }

    private:
        Interface* owner_;
    };

public:
    DispatchImpl() = default;
    DispatchImpl(const DispatchImpl&) = delete;
    DispatchImpl& operator=(const DispatchImpl&) = delete;

    IDispatchMemberInfo* MemberInfoFace() override { return &memberInfo_; }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }

    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override
    {
        if (!typeInfo)
            return E_POINTER;
        *typeInfo = nullptr;
        return DISP_E_BADINDEX;
    }

    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT nameCount, LCID, DISPID* dispIds) override
    {
        return DispatchGetIDsOfNames(Table, riid, names, nameCount, dispIds);
    }

    HRESULT Invoke(DISPID dispId, REFIID riid, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*,
                   UINT* argumentError) override
    {
        return DispatchInvoke(Table, static_cast<Interface*>(this), dispId, riid, flags, parameters, result,
                              argumentError);
    }

private:
    MemberInfo memberInfo_{this};
};
