/*
 * Creates a timed effect for a matching element name and namespace, and computes its fade and
 * shift from the host's page time. Start stores the page time of the target, and Progress turns
 * the time since then into a share that IsRunning, ApplyTransform and ApplyAlpha use. The target
 * should therefore be set before Start, as both time readings pass it to the host.
 */
#include "plugin/TestEffects.h"

#include "idl/SkinAttributes.h"

#include <algorithm>
#include <cstddef>

namespace {

// The offsets count from the start of TimedEffectParameters, so LoadParameters must pass the
// address of such a record with this table.
const PropertyTable kTimedRecords[] = {
    {L"duration", ptInteger, static_cast<LONG>(offsetof(TimedEffectParameters, duration))},
    {L"offset", ptInteger, static_cast<LONG>(offsetof(TimedEffectParameters, offset))},
};
const ChildPropertyTable kTimedTable = {nullptr, kTimedRecords, 2, 0};

} // namespace

HRESULT TestEffectExtension::CreateEffect(BSTR elementName, BSTR nameSpace, IUnknown* host, IEffect** effect)
{
    if (!effect)
        return E_POINTER;
    *effect = nullptr;
    ComPtr<IOsdScreenService> screen;
    if (BstrView(nameSpace) != L"urn:lumaro-test:effects" || BstrView(elementName) != L"timed" || !host
        || FAILED(host->QueryInterface(IOsdScreenService::Iid, reinterpret_cast<void**>(&screen))))
        return E_FAIL;
    *effect = MakeComObject<TestTimedEffect>(screen.Get()).Detach();
    return *effect ? S_OK : E_OUTOFMEMORY;
}

// The copy shares the host and takes over the parameters, but has no target and is not running
// until its own Start.
HRESULT TestTimedEffect::Clone(IEffect** effect)
{
    if (!effect)
        return E_POINTER;
    ComPtr<TestTimedEffect> copy = MakeComObject<TestTimedEffect>(host_.Get());
    if (!copy)
        return E_OUTOFMEMORY;
    copy->parameters_ = parameters_;
    *effect = copy.Detach();
    return S_OK;
}

HRESULT TestTimedEffect::SetTarget(IControlElement* target)
{
    target_ = target;
    return S_OK;
}

HRESULT TestTimedEffect::ReleaseTarget()
{
    target_ = nullptr;
    return S_OK;
}

HRESULT TestTimedEffect::LoadParameters(IXMLDOMElement* element, ResourceResolver* resolverA,
                                        ResourceResolver* resolverB)
{
    return host_->LoadElementAttributes(element, resolverA, resolverB, &parameters_, 1, &kTimedTable);
}

HRESULT TestTimedEffect::Start(LONG)
{
    startTime_ = 0;
    host_->GetPageTime(target_.Get(), &startTime_);
    running_ = true;
    return S_OK;
}

HRESULT TestTimedEffect::Stop()
{
    running_ = false;
    return S_OK;
}

// Page time is in seconds and the duration in milliseconds, hence the factor 1000: start 2.0, now
// 2.25 and duration 500 give 250 / 500 = 0.5. A stopped effect or a duration of 0 or less counts
// as complete, which also avoids the division by zero.
float TestTimedEffect::Progress()
{
    if (!running_ || parameters_.duration <= 0)
        return 1.0f;
    float now = 0;
    host_->GetPageTime(target_.Get(), &now);
    return std::clamp((now - startTime_) * 1000.0f / static_cast<float>(parameters_.duration), 0.0f, 1.0f);
}

HRESULT TestTimedEffect::IsRunning(LONG* running)
{
    if (!running)
        return E_POINTER;
    *running = running_ && Progress() < 1.0f ? 1 : 0;
    return S_OK;
}

HRESULT TestTimedEffect::ApplyTransform(float* matrix)
{
    if (!matrix)
        return E_POINTER;
    // Element 12 is the x translation of the matrix. Adding keeps earlier shifts: offset 40 at
    // progress 0.5 moves x by 20 more.
    matrix[12] += static_cast<float>(parameters_.offset) * Progress();
    return S_OK;
}

HRESULT TestTimedEffect::ApplyAlpha(float*, float*, float*, float* alpha)
{
    if (!alpha)
        return E_POINTER;
    *alpha *= Progress();
    return S_OK;
}
