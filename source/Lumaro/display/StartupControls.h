#pragma once
// What the start-up screen changes on its page: the three texts it shows while the
// program loads ("progress", "copyright", "lumarooverlay") and the progress bar
// ("progressbar"). A control the page lacks is skipped. Used on the start-up thread only.
#include "idl/LumaroUIControls.h"
#include "platform/com/ComPtr.h"

class OsdEngine;

class StartupControls {
public:
    virtual ~StartupControls() = default;

    // Looks the controls up on the engine's current page.
    virtual void Find(OsdEngine& engine);
    virtual void ShowTexts(bool visible);
    // From 0.0 to 1.0.
    virtual void SetProgress(float value);
    virtual void HideBar();
    virtual void Release();

private:
    ComPtr<ILumaroControl> texts_[3];
    ComPtr<ILumaroProgress> bar_;
};
