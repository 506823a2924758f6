#pragma once
// The test plug-in's two elements.
#include "plugin/TestPlugin.h"
#include "uibase/ControlElementObject.h"

#include <string>

// Takes the focus and records every input call and the element operations it overrides.
class FocusableTestControl : public ControlInputObject<ILumaroControl, LumaroControlDispatch, ITestControlRecord> {
public:
    FocusableTestControl();

    HRESULT GetTypeName(BSTR* typeName) override;
    HRESULT Draw() override;
    HRESULT DrawOverlay() override;
    HRESULT OnTimeElapsed(DWORD elapsedMilliseconds, BOOL* refresh) override;
    HRESULT RunAction() override;
    HRESULT OnVisibleChanged(VARIANT_BOOL visible) override;

    // IControlInput: S_FALSE while hidden or disabled; Activate, GetCenter and Deactivate
    // answer S_OK, the rest leave the input unhandled.
    HRESULT GetInputRect(LONG* x, LONG* y, LONG* width, LONG* height) override;
    HRESULT Activate(LONG direction, LONG x, LONG y) override;
    HRESULT GetCenter(LONG* x, LONG* y) override;
    HRESULT Deactivate() override;
    HRESULT Move(MoveDir direction) override;
    HRESULT OnCommand(LONG vmsg) override;
    HRESULT OnKey(LONG key) override;
    HRESULT Select(LONG kind, LONG firstValue, LONG secondValue) override;
    HRESULT PointerMoveOverlay(LONG x, LONG y) override;
    HRESULT PointerMove(LONG x, LONG y) override;
    HRESULT PointerDown(LONG x, LONG y) override;
    HRESULT PointerUp(LONG x, LONG y) override;
    HRESULT OnInput(LONG wheelDelta) override;
    HRESULT DragOver(LONG x, LONG y, DWORD* types, IControlInput** target) override;
    HRESULT Drop(DWORD* types, IControlInput** target) override;

    // ITestControlRecord
    HRESULT GetCalls(BSTR* calls) override;
    HRESULT GetPropertyArguments(void** object, LONG* tableCount, const ChildPropertyTable** tables) override;

private:
    void Record(const std::wstring& call);
    // Records the call; S_FALSE while the element cannot take input, else the answer.
    HRESULT RecordInput(const std::wstring& call, HRESULT answer);

    std::wstring calls_;
};

// An element with the base behaviour and no input.
class PlainTestControl : public ControlElementObject<ILumaroControl, LumaroControlDispatch> {
public:
    PlainTestControl();

    HRESULT GetTypeName(BSTR* typeName) override;
};
