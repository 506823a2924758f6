/*
 * Looks up members in a dispatch table to resolve names, describe members and make calls. For a
 * call, DispatchInvoke chooses an entry, checks the argument counts and wraps the caller's records
 * in a DispatchCall. The entry's invoke function then draws each parameter through Fetch and
 * reports one it can't use through SetArgumentError. The checks must come first, because Fetch and
 * Slot index rgvarg on the strength of them.
 */
#include "platform/com/DispatchTable.h"

#include "platform/com/AsciiCase.h"

namespace {
bool IsPut(WORD kind)
{
    return kind == DISPATCH_PROPERTYPUT || kind == DISPATCH_PROPERTYPUTREF;
}

// The entry that serves this call: a put by reference prefers a putref entry, and a
// caller that allows both method and property get (as scripts do) gets either.
const DispatchEntry* FindEntry(std::span<const DispatchEntry> table, DISPID dispId, WORD flags)
{
    static constexpr WORD Preference[] = {DISPATCH_PROPERTYPUTREF, DISPATCH_PROPERTYPUT, DISPATCH_METHOD,
                                          DISPATCH_PROPERTYGET};
    for (WORD kind : Preference) {
        // Kinds are the outer loop, so the order of preference outranks the order of the table.
        if (!(flags & kind))
            continue;
        for (const DispatchEntry& entry : table)
            if (entry.dispId == dispId && entry.kind == kind)
                return &entry;
        if (kind == DISPATCH_PROPERTYPUTREF) {
            // A put by reference of a property that only has a plain put.
            for (const DispatchEntry& entry : table)
                if (entry.dispId == dispId && entry.kind == DISPATCH_PROPERTYPUT)
                    return &entry;
        }
    }
    return nullptr;
}
}

// Keeps references to the entry and the parameters, so both must outlive this object.
DispatchCall::DispatchCall(const DispatchEntry& entry, DISPPARAMS& parameters, VARIANT* result, UINT* argumentError)
        : entry_(entry),
          parameters_(parameters),
          result_(result),
          argumentError_(argumentError)
{}

UINT DispatchCall::Slot(UINT index) const
{
    // A put's value is the named argument in slot 0; positional arguments come last,
    // in reverse order.
    if (IsPut(entry_.kind) && index + 1 == entry_.parameterCount)
        return 0;
    // With three arguments, parameter 0 is in slot 2. The index must be below cArgs or the
    // unsigned subtraction wraps; Fetch tests for this before it asks for a slot.
    return parameters_.cArgs - 1 - index;
}

HRESULT DispatchCall::Fetch(UINT index, const VARIANT** argument)
{
    *argument = nullptr;
    UINT positional = parameters_.cArgs - parameters_.cNamedArgs;
    bool isValue = IsPut(entry_.kind) && index + 1 == entry_.parameterCount;
    // A put's value is exempt because it is a named argument: with cArgs 1, positional is 0, yet
    // parameter 0 is present.
    if (!isValue && index >= positional)
        return S_OK;
    const VARIANT* candidate = &parameters_.rgvarg[Slot(index)];
    if (candidate->vt == VT_ERROR && candidate->scode == DISP_E_PARAMNOTFOUND) {
        // Capped so that the subtraction below can't wrap. With three parameters, one of them
        // optional, indexes 0 and 1 are required and only 2 may be marked missing.
        UINT optional = entry_.optionalCount < entry_.parameterCount ? entry_.optionalCount : entry_.parameterCount;
        if (index < entry_.parameterCount - optional)
            return DISP_E_PARAMNOTOPTIONAL;
        return S_OK;
    }
    *argument = candidate;
    return S_OK;
}

void DispatchCall::SetArgumentError(UINT index)
{
    if (argumentError_)
        *argumentError_ = Slot(index);
}

HRESULT DispatchGetIDsOfNames(std::span<const DispatchEntry> table, REFIID riid, LPOLESTR* names, UINT nameCount,
                              DISPID* dispIds)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!names || !dispIds)
        return E_INVALIDARG;
    if (nameCount == 0)
        return S_OK;
    // Set before the lookup, so that a failed one still leaves every id defined.
    for (UINT i = 0; i < nameCount; ++i)
        dispIds[i] = DISPID_UNKNOWN;
    if (!names[0])
        return DISP_E_UNKNOWNNAME;
    for (const DispatchEntry& entry : table) {
        if (EqualsIgnoringAsciiCase(entry.name, names[0])) {
            dispIds[0] = entry.dispId;
            // With further names the call fails, but dispIds[0] already holds the member's id.
            return nameCount == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT DispatchGetMemberInfo(std::span<const DispatchEntry> table, DISPID dispId, WORD* kinds, UINT* parameterCount,
                              UINT* optionalCount)
{
    if (!kinds || !parameterCount || !optionalCount)
        return E_POINTER;
    *kinds = 0;
    *parameterCount = 0;
    *optionalCount = 0;
    // Goes through the whole table, since the get and the put of a property are separate entries
    // under one DISPID.
    for (const DispatchEntry& entry : table) {
        if (entry.dispId != dispId)
            continue;
        *kinds |= entry.kind;
        // A put counts its value as a parameter, so its count would misstate what a get takes.
        if (!IsPut(entry.kind)) {
            *parameterCount = entry.parameterCount;
            *optionalCount = entry.optionalCount;
        }
    }
    return *kinds ? S_OK : DISP_E_MEMBERNOTFOUND;
}

HRESULT DispatchInvoke(std::span<const DispatchEntry> table, IDispatch* target, DISPID dispId, REFIID riid, WORD flags,
                       DISPPARAMS* parameters, VARIANT* result, UINT* argumentError)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    // A null rgvarg is accepted when there are no arguments. Holding cNamedArgs to at most cArgs
    // keeps the count of positional arguments in Fetch from wrapping.
    if (!parameters || (parameters->cArgs > 0 && !parameters->rgvarg) || parameters->cNamedArgs > parameters->cArgs
        || (parameters->cNamedArgs > 0 && !parameters->rgdispidNamedArgs))
        return E_INVALIDARG;
    const DispatchEntry* entry = FindEntry(table, dispId, flags);
    if (!entry)
        return DISP_E_MEMBERNOTFOUND;

    UINT supplied = parameters->cArgs;
    // A put needs exactly one named argument, its value, which Slot then expects in slot 0.
    if (IsPut(entry->kind)) {
        if (parameters->cNamedArgs == 0)
            return DISP_E_PARAMNOTFOUND;
        if (parameters->cNamedArgs != 1 || parameters->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
    } else if (parameters->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    // Adds on the left instead of subtracting, which could wrap. With three parameters, one
    // optional, 2 or 3 arguments pass, while 1 + 1 < 3 is refused.
    if (supplied > entry->parameterCount || supplied + entry->optionalCount < entry->parameterCount)
        return DISP_E_BADPARAMCOUNT;

    DispatchCall call(*entry, *parameters, result, argumentError);
    // The invoke function casts target to the class of its member without a check, so target must
    // be the interface the table was built for.
    return entry->invoke(target, call);
}
