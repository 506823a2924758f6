#include "platform/com/DispatchTable.h"

#include "platform/com/AsciiCase.h"

namespace
{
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
    for (WORD kind : Preference)
    {
        if (!(flags & kind))
            continue;
        for (const DispatchEntry& entry : table)
            if (entry.dispId == dispId && entry.kind == kind)
                return &entry;
        if (kind == DISPATCH_PROPERTYPUTREF)
        {
            // A put by reference of a property that only has a plain put.
            for (const DispatchEntry& entry : table)
                if (entry.dispId == dispId && entry.kind == DISPATCH_PROPERTYPUT)
                    return &entry;
        }
    }
    return nullptr;
}
}

DispatchCall::DispatchCall(const DispatchEntry& entry, DISPPARAMS& parameters, VARIANT* result, UINT* argumentError)
    : m_entry(entry), m_parameters(parameters), m_result(result), m_argumentError(argumentError)
{
}

UINT DispatchCall::Slot(UINT index) const
{
    // A put's value is the named argument in slot 0; positional arguments come last,
    // in reverse order.
    if (IsPut(m_entry.kind) && index + 1 == m_entry.parameterCount)
        return 0;
    return m_parameters.cArgs - 1 - index;
}

HRESULT DispatchCall::Fetch(UINT index, const VARIANT** argument)
{
    *argument = nullptr;
    UINT positional = m_parameters.cArgs - m_parameters.cNamedArgs;
    bool isValue = IsPut(m_entry.kind) && index + 1 == m_entry.parameterCount;
    if (!isValue && index >= positional)
        return S_OK;
    const VARIANT* candidate = &m_parameters.rgvarg[Slot(index)];
    if (candidate->vt == VT_ERROR && candidate->scode == DISP_E_PARAMNOTFOUND)
    {
        UINT optional = m_entry.optionalCount < m_entry.parameterCount ? m_entry.optionalCount : m_entry.parameterCount;
        if (index < m_entry.parameterCount - optional)
            return DISP_E_PARAMNOTOPTIONAL;
        return S_OK;
    }
    *argument = candidate;
    return S_OK;
}

void DispatchCall::SetArgumentError(UINT index)
{
    if (m_argumentError)
        *m_argumentError = Slot(index);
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
    for (UINT i = 0; i < nameCount; ++i)
        dispIds[i] = DISPID_UNKNOWN;
    if (!names[0])
        return DISP_E_UNKNOWNNAME;
    for (const DispatchEntry& entry : table)
    {
        if (EqualsIgnoringAsciiCase(entry.name, names[0]))
        {
            dispIds[0] = entry.dispId;
            return nameCount == 1 ? S_OK : DISP_E_UNKNOWNNAME;
        }
    }
    return DISP_E_UNKNOWNNAME;
}

HRESULT DispatchInvoke(std::span<const DispatchEntry> table, IDispatch* target, DISPID dispId, REFIID riid, WORD flags,
                       DISPPARAMS* parameters, VARIANT* result, UINT* argumentError)
{
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!parameters || (parameters->cArgs > 0 && !parameters->rgvarg) || parameters->cNamedArgs > parameters->cArgs ||
        (parameters->cNamedArgs > 0 && !parameters->rgdispidNamedArgs))
        return E_INVALIDARG;
    const DispatchEntry* entry = FindEntry(table, dispId, flags);
    if (!entry)
        return DISP_E_MEMBERNOTFOUND;

    UINT supplied = parameters->cArgs;
    if (IsPut(entry->kind))
    {
        if (parameters->cNamedArgs == 0)
            return DISP_E_PARAMNOTFOUND;
        if (parameters->cNamedArgs != 1 || parameters->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_NONAMEDARGS;
    }
    else if (parameters->cNamedArgs != 0)
    {
        return DISP_E_NONAMEDARGS;
    }
    if (supplied > entry->parameterCount || supplied + entry->optionalCount < entry->parameterCount)
        return DISP_E_BADPARAMCOUNT;

    DispatchCall call(*entry, *parameters, result, argumentError);
    return entry->invoke(target, call);
}
