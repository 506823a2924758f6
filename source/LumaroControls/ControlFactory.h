#pragma once
// The type-name table of the page controls: each row a type name of the controls
// namespace and the creator of its class, searched in table order.
#include "idl/ControlInterfaces.h"
#include "platform/com/Bstr.h"

#include <span>

// Makes a new control and writes a reference to its IControlElement; a failure leaves out
// unwritten.
using ControlCreator = HRESULT (*)(IControlElement** out);

struct ControlFactoryEntry {
    const wchar_t* typeName;
    ControlCreator create;
};

// The module's 17 rows.
std::span<const ControlFactoryEntry> ControlFactory();

// E_FAIL unless the namespace is exactly the controls namespace and a row's name equals
// the type name exactly; then the creator's failure unchanged, or S_OK for any success.
HRESULT CreateControlFromTable(std::span<const ControlFactoryEntry> table, const wchar_t* typeName,
                               const wchar_t* nameSpace, IControlElement** out);

// CreateControlFromTable over ControlFactory().
HRESULT CreateControlByName(const wchar_t* typeName, const wchar_t* nameSpace, IControlElement** out);
