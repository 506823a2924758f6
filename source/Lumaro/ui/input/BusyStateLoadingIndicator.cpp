// The loading indicator "loadingprogress" of the current page, or of the chrome page when
// the current page has none, which page scripts (ShowProgress, OnProgress) and wait
// windows drive: nested begins and ends, and updates that approach 1.0 ever more slowly.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/input/BusyState.h"

ComPtr<ILumaroProgress> BusyState::LoadingIndicator() const
{
    ComPtr<ILumaroProgress> progress;
    if (const ComPtr<ILumaroControl> control = engine_.PageOrChromeControl(L"loadingprogress"))
        control->QueryInterface(ILumaroProgress::Iid, reinterpret_cast<void**>(progress.GetAddressOf()));
    return progress;
}

void BusyState::HideLoadingIndicator()
{
    if (const ComPtr<ILumaroProgress> progress = LoadingIndicator())
        progress->put_visible(VARIANT_FALSE);
}

void BusyState::BeginLoadingProgress()
{
    if (loadingNesting_++ != 0)
        return;
    if (!engine_.Pages().CurrentPage())
        return;
    if (const ComPtr<ILumaroProgress> progress = LoadingIndicator()) {
        progress->SetCurrent(0.1f, VARIANT_TRUE);
        progress->put_visible(VARIANT_TRUE);
    }
    CriticalSectionLock hold(engine_.EngineLock());
    stopWaitRequest_ = false;
}

void BusyState::EndLoadingProgress()
{
    // An end without a begin changes nothing: the count never goes below zero.
    if (loadingNesting_ == 0 || --loadingNesting_ != 0)
        return;
    if (const ComPtr<ILumaroProgress> progress = LoadingIndicator()) {
        progress->SetCurrent(1.0f, VARIANT_TRUE);
        progress->put_visible(VARIANT_FALSE);
    }
}

void BusyState::UpdateLoadingProgress()
{
    const ComPtr<ILumaroProgress> progress = LoadingIndicator();
    if (!progress)
        return;
    float value = 0.0f;
    progress->GetCurrent(&value);
    if (value < 0.8f)
        value += 0.1f;
    else if (value < 0.9f)
        value += (0.9f - value) / 2.0f;
    else
        value += (1.0f - value) / 2.0f;
    progress->SetCurrent(value, VARIANT_FALSE);
}
