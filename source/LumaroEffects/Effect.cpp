#include "LumaroEffects/Effect.h"

void Effect::SetHost(IUnknown* host)
{
    host_ = nullptr;
    if (host)
        host->QueryInterface(IOsdScreenService::Iid, reinterpret_cast<void**>(&host_));
}

HRESULT Effect::SetTarget(IControlElement* target)
{
    target_ = target;
    return S_OK;
}

HRESULT Effect::ReleaseTarget()
{
    target_ = nullptr;
    return S_OK;
}

HRESULT Effect::DescribeParameters(IUnknown*)
{
    return S_OK;
}

HRESULT Effect::LoadParameters(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB)
{
    if (!host_)
        return E_UNEXPECTED;
    return host_->LoadElementAttributes(element, resolverA, resolverB, ParameterBlock(), 1, ParameterTable());
}

HRESULT Effect::Start(LONG)
{
    PrepareStart();
    startTime_ = TargetTime();
    running_ = true;
    return S_OK;
}

HRESULT Effect::Stop()
{
    running_ = false;
    return S_OK;
}

HRESULT Effect::IsRunning(LONG* running)
{
    if (!running)
        return E_POINTER;
    *running = running_ ? 1 : 0;
    return S_OK;
}

HRESULT Effect::SetDelay(LONG delay)
{
    delay_ = delay;
    return S_OK;
}

float Effect::TargetTime()
{
    float seconds = 0;
    if (!host_ || FAILED(host_->GetPageTime(target_.Get(), &seconds)))
        return 0;
    return seconds;
}

bool Effect::AnimationsDisabled()
{
    BOOL disabled = FALSE;
    return host_ && SUCCEEDED(host_->IsAnimationDisabled(&disabled)) && disabled;
}

Effect::StageMoment Effect::CurrentMoment()
{
    StageMoment moment;
    moment.elapsed = (TargetTime() - startTime_) * 1000.0f;
    moment.animationsDisabled = AnimationsDisabled();
    return moment;
}

bool Effect::BeginStage(StageMoment* moment)
{
    if (!host_)
        return false;
    BOOL skip = FALSE;
    if (SUCCEEDED(host_->UsesSurfaceOutput(Only3d() ? TRUE : FALSE, &skip)) && skip)
        return false;
    *moment = CurrentMoment();
    return true;
}
