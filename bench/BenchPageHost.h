#pragma once
// What the page benches put around an engine of their own: a frame over a hidden window
// of the window layer, and a control that keeps only what every control keeps (site, id,
// size, visibility), named by the type the bench gives it.
#include "Lumaro/ui/OsdEngine.h"
#include "platform/com/Bstr.h"
#include "platform/window/Window.h"
#include "uibase/ControlElementObject.h"

class BenchControl final : public ControlElementObject<ILumaroControl, LumaroControlDispatch> {
public:
    explicit BenchControl(const wchar_t* typeName) : ControlElementObject(nullptr, 0), typeName_(typeName) {}
    HRESULT GetTypeName(BSTR* typeName) override
    {
        *typeName = SysAllocString(typeName_);
        return S_OK;
    }

private:
    const wchar_t* typeName_;
};

class HiddenFrame final : public IOsdFrameLink {
public:
    // A hidden window of the class (registered here) and the size.
    HiddenFrame(const wchar_t* className, LONG width, LONG height)
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.lpszClassName = className;
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(0, className, L"", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    }
    ~HiddenFrame()
    {
        if (window_)
            DestroyWindow(window_);
    }
    HiddenFrame(const HiddenFrame&) = delete;
    HiddenFrame& operator=(const HiddenFrame&) = delete;

    void Redraw() override {}
    HWND GetHostWindow() override { return window_; }
    void EnableHostWindow(BOOL) override {}
    void HideCursor() override {}
    void ShowContextMenu() override {}
    HRESULT PlayFiles(const wchar_t*) override { return S_OK; }
    HRESULT StartScreenSaver(BOOL) override { return S_OK; }
    HostCallbacks* GetHostCallbacks() override { return nullptr; }
    PlayerHostInterface* GetPlayerHost() override { return nullptr; }

private:
    HWND window_ = nullptr;
};
