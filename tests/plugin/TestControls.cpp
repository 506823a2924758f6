/*
 * Implements two test elements: one that logs the calls it receives as text, and one that adds
 * only its type name to the element base. A recorded call is appended to calls_ and then answered,
 * with a fixed result or by the base class. Input operations with a fixed answer go through
 * RecordInput, which replaces that answer with S_FALSE while the element cannot take input. Tests
 * read the log through GetCalls and compare what the site received with GetPropertyArguments.
 */
#include "plugin/TestControls.h"

namespace {
// The attribute tables are only passed through to the site, so the focusable element
// hands it a stand-in address that the tests can recognise.
const long kPropertyTableStandIn[3] = {};
// Nothing may read through this pointer, since it points at plain longs and not at tables; only
// the address and the count of 3 matter.
const auto* const kFocusablePropertyTable = reinterpret_cast<const ChildPropertyTable*>(kPropertyTableStandIn);
constexpr LONG kFocusablePropertyTableCount = 3;

// Puts a space before each value, so the result can follow an operation's name directly: {2, 10,
// 20} gives " 2 10 20".
std::wstring Arguments(std::initializer_list<LONG> values)
{
    std::wstring text;
    for (LONG value : values)
        text += L" " + std::to_wstring(value);
    return text;
}

HRESULT NewTypeName(const wchar_t* name, BSTR* typeName)
{
    if (!typeName)
        return E_POINTER;
    *typeName = SysAllocString(name);
    return *typeName ? S_OK : E_OUTOFMEMORY;
}
}

FocusableTestControl::FocusableTestControl() : ControlInputObject(kFocusablePropertyTable, kFocusablePropertyTableCount)
{}

HRESULT FocusableTestControl::GetTypeName(BSTR* typeName)
{
    return NewTypeName(L"focusable", typeName);
}

HRESULT FocusableTestControl::Draw()
{
    Record(L"Draw");
    return S_OK;
}

HRESULT FocusableTestControl::DrawOverlay()
{
    Record(L"DrawOverlay");
    return S_OK;
}

HRESULT FocusableTestControl::OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh)
{
    Record(L"OnTimeElapsed" + Arguments({static_cast<LONG>(elapsedMilliseconds)}));
    if (refresh)
        *refresh = TRUE;
    return S_OK;
}

HRESULT FocusableTestControl::RunAction()
{
    Record(L"RunAction");
    return S_OK;
}

// The flag is logged as a number, so VARIANT_TRUE appears as "OnVisibleChanged -1".
HRESULT FocusableTestControl::OnVisibleChanged(VARIANT_BOOL visible)
{
    Record(L"OnVisibleChanged" + Arguments({visible}));
    return ControlInputObject::OnVisibleChanged(visible);
}

HRESULT FocusableTestControl::GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height)
{
    Record(L"GetInputRect");
    return ControlInputObject::GetInputRect(x, y, width, height);
}

HRESULT FocusableTestControl::Activate(LONG direction, LONG x, LONG y)
{
    return RecordInput(L"Activate" + Arguments({direction, x, y}), S_OK);
}

// Calls the base GetInputRect by its qualified name, so the log gets "GetCenter" without a
// "GetInputRect" line. Halves are whole numbers: left 10 and width 25 give x = 10 + 12 = 22. While
// input is refused, x and y stay unwritten.
HRESULT FocusableTestControl::GetCenter(LONG* x, LONG* y)
{
    LONG left = 0, top = 0, width = 0, height = 0;
    HRESULT hr = RecordInput(L"GetCenter", S_OK);
    if (hr == S_OK)
        hr = ControlInputObject::GetInputRect(&left, &top, &width, &height);
    if (hr == S_OK) {
        *x = left + width / 2;
        *y = top + height / 2;
    }
    return hr;
}

HRESULT FocusableTestControl::Deactivate()
{
    return RecordInput(L"Deactivate", S_OK);
}

HRESULT FocusableTestControl::Move(MoveDir direction)
{
    return RecordInput(L"Move" + Arguments({direction}), S_FALSE);
}

HRESULT FocusableTestControl::OnCommand(LONG vmsg)
{
    return RecordInput(L"OnCommand" + Arguments({vmsg}), S_FALSE);
}

HRESULT FocusableTestControl::OnKey(LONG key)
{
    return RecordInput(L"OnKey" + Arguments({key}), S_FALSE);
}

HRESULT FocusableTestControl::Select(LONG kind, LONG firstValue, LONG secondValue)
{
    return RecordInput(L"Select" + Arguments({kind, firstValue, secondValue}), S_FALSE);
}

HRESULT FocusableTestControl::PointerMoveOverlay(LONG x, LONG y)
{
    return RecordInput(L"PointerMoveOverlay" + Arguments({x, y}), S_FALSE);
}

HRESULT FocusableTestControl::PointerMove(LONG x, LONG y)
{
    return RecordInput(L"PointerMove" + Arguments({x, y}), S_FALSE);
}

HRESULT FocusableTestControl::PointerDown(LONG x, LONG y)
{
    return RecordInput(L"PointerDown" + Arguments({x, y}), S_FALSE);
}

HRESULT FocusableTestControl::PointerUp(LONG x, LONG y)
{
    return RecordInput(L"PointerUp" + Arguments({x, y}), S_FALSE);
}

HRESULT FocusableTestControl::OnInput(LONG wheelDelta)
{
    return RecordInput(L"OnInput" + Arguments({wheelDelta}), S_FALSE);
}

HRESULT FocusableTestControl::DragOver(LONG x, LONG y, DWORD* types, IControlInput** target)
{
    // The target is cleared whatever the answer will be. A null types is logged as -1, as in
    // "DragOver 5 6 -1".
    if (target)
        *target = nullptr;
    return RecordInput(L"DragOver" + Arguments({x, y, types ? static_cast<LONG>(*types) : -1}), S_FALSE);
}

HRESULT FocusableTestControl::Drop(DWORD* types, IControlInput** target)
{
    if (target)
        *target = nullptr;
    return RecordInput(L"Drop" + Arguments({types ? static_cast<LONG>(*types) : -1}), S_FALSE);
}

// Copies the log without clearing it, so a later call returns the earlier lines again. The caller
// frees the BSTR.
HRESULT FocusableTestControl::GetCalls(BSTR* calls)
{
    if (!calls)
        return E_POINTER;
    *calls = SysAllocStringLen(calls_.data(), static_cast<UINT>(calls_.size()));
    return *calls ? S_OK : E_OUTOFMEMORY;
}

// The cast to void* yields the start of the complete object, whichever interface the call came
// through.
HRESULT FocusableTestControl::GetPropertyArguments(void** object, LONG* tableCount, const ChildPropertyTable** tables)
{
    *object = dynamic_cast<void*>(this);
    *tableCount = kFocusablePropertyTableCount;
    *tables = kFocusablePropertyTable;
    return S_OK;
}

void FocusableTestControl::Record(const std::wstring& call)
{
    calls_ += call + L"\n";
}

// Logs before it checks the state, so refused calls appear in the log too.
HRESULT FocusableTestControl::RecordInput(const std::wstring& call, HRESULT answer)
{
    Record(call);
    return CanTakeInput() ? answer : S_FALSE;
}

PlainTestControl::PlainTestControl() : ControlElementObject(nullptr, 0)
{}

HRESULT PlainTestControl::GetTypeName(BSTR* typeName)
{
    return NewTypeName(L"plain", typeName);
}
