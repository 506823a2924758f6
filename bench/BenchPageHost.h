#pragma once
// What the page benches put around an engine of their own: the process without a display,
// a frame over a hidden window of the window layer, and a control that keeps only what
// every control keeps (site, id, size, visibility), named by the type the bench gives it.
#include "Lumaro/ui/OsdEngine.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/com/Bstr.h"
#include "platform/script/ScriptEngine.h"
#include "platform/window/Window.h"
#include "uibase/ControlElementObject.h"

#include <cstdlib>

// No display (the surfaceless platform), the test fonts so that figures compare across
// machines, interface sounds on SDL's silent driver, and the script engine and the
// interface's type library registered. Once a process, before its first engine.
inline void PrepareHeadlessInterface()
{
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
    setenv("FONTCONFIG_FILE", LUMARO_SOURCE_DIR "/tests/fixtures/fonts/fonts.conf", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    RegisterScriptEngine();
    RegisterLumaroUIExtTypeLibrary();
}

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
