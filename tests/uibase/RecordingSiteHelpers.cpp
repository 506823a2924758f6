// The recording site, apart from the test plug-in's loader so that programs without
// GoogleTest (the benchmarks) can use it.
#include "uibase/ControlTestHelpers.h"

#include "platform/com/Bstr.h"

// GoogleTest finds this overload by argument-dependent lookup when it prints a SiteCall in a
// failed comparison. A call to slot 3 with arguments 640 and 1 prints as "slot 3 (640, 1)", and a
// call without arguments as "slot 3 ()".
void PrintTo(const SiteCall& call, std::ostream* stream)
{
    *stream << "slot " << call.slot << " (";
    for (std::size_t index = 0; index < call.arguments.size(); ++index)
        *stream << (index ? ", " : "") << call.arguments[index];
    *stream << ")";
}

namespace {
// Skips a null output pointer, so the call is still recorded and answered. T is deduced from both
// parameters, so callers that pass nullptr, or a literal whose type may differ from LONG, have to
// name T.
template <class T>
void Answer(T* out, T value)
{
    if (out)
        *out = value;
}
}

HRESULT RecordingControlSite::GetWidth(LONG* width)
{
    // The member pointer names the interface's method, from which SlotOf works out the vtable
    // slot. The output pointer is left out of the record, so the expected entry for a plain getter
    // has an empty argument list.
    Record(&IControlSite::GetWidth);
    Answer<LONG>(width, 640);
    return S_OK;
}

HRESULT RecordingControlSite::GetHeight(LONG* height)
{
    Record(&IControlSite::GetHeight);
    Answer<LONG>(height, 480);
    return S_OK;
}

HRESULT RecordingControlSite::SetWidth(LONG width)
{
    // The new width is only recorded: GetWidth goes on answering 640. The setters for height, x
    // and y work the same way.
    Record(&IControlSite::SetWidth, {width});
    return S_OK;
}

HRESULT RecordingControlSite::SetHeight(LONG height)
{
    Record(&IControlSite::SetHeight, {height});
    return S_OK;
}

HRESULT RecordingControlSite::SetVisible(VARIANT_BOOL value)
{
    Record(&IControlSite::SetVisible, {value});
    // Unlike the size and position, this value is kept, so a later GetVisible returns it. Tests
    // may also set the public field directly, which adds no entry to calls.
    visible = value;
    return S_OK;
}

HRESULT RecordingControlSite::GetVisible(VARIANT_BOOL* value)
{
    Record(&IControlSite::GetVisible);
    Answer(value, visible);
    return S_OK;
}

HRESULT RecordingControlSite::SetDisabled(VARIANT_BOOL value)
{
    Record(&IControlSite::SetDisabled, {value});
    // Stored for GetDisabled just as visible is. The record holds the raw VARIANT_BOOL, so
    // VARIANT_TRUE shows up as -1, not 1.
    disabled = value;
    return S_OK;
}

HRESULT RecordingControlSite::GetDisabled(VARIANT_BOOL* value)
{
    Record(&IControlSite::GetDisabled);
    Answer(value, disabled);
    return S_OK;
}

HRESULT RecordingControlSite::GetId(BSTR* id)
{
    Record(&IControlSite::GetId);
    // Each call allocates a new string that the caller owns and must free with SysFreeString.
    if (id)
        *id = SysAllocString(L"fake-site");
    return S_OK;
}

HRESULT RecordingControlSite::GetX(LONG* x)
{
    Record(&IControlSite::GetX);
    Answer<LONG>(x, 11);
    return S_OK;
}

HRESULT RecordingControlSite::GetY(LONG* y)
{
    Record(&IControlSite::GetY);
    Answer<LONG>(y, 22);
    return S_OK;
}

HRESULT RecordingControlSite::SetX(LONG x)
{
    Record(&IControlSite::SetX, {x});
    return S_OK;
}

HRESULT RecordingControlSite::SetY(LONG y)
{
    Record(&IControlSite::SetY, {y});
    return S_OK;
}

HRESULT RecordingControlSite::SetOverlayEffectState(LONG on)
{
    Record(&IControlSite::SetOverlayEffectState, {on});
    return S_OK;
}

// Neither coordinate is written although the call succeeds, so a caller sees whatever its
// variables held before. The id is not recorded, only the anchor.
HRESULT RecordingControlSite::GetAnchorPoint(BSTR, LONG anchor, LONG*, LONG*)
{
    Record(&IControlSite::GetAnchorPoint, {anchor});
    return S_OK;
}

HRESULT RecordingControlSite::GetDrawingContext(IOsdDrawService** drawService)
{
    Record(&IControlSite::GetDrawingContext);
    // Success comes with a null service here, so the code under test has to check the pointer as
    // well as the HRESULT.
    Answer<IOsdDrawService*>(drawService, nullptr);
    return S_OK;
}

HRESULT RecordingControlSite::LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA,
                                             ResourceResolver* resolverB, IControlElement* control, void* propertyBase,
                                             LONG tableCount, const ChildPropertyTable* tables)
{
    // All seven arguments are recorded in declaration order, pointers as addresses. Nothing is
    // dereferenced or loaded, so a test may pass made-up pointers and compare them through
    // Address.
    Record(&IControlSite::LoadProperties,
           {Address(element), Address(resolverA), Address(resolverB), Address(control), Address(propertyBase),
            tableCount, Address(tables)});
    return S_OK;
}

HRESULT RecordingControlSite::LoadSiteAttributes(IXMLDOMElement* element)
{
    Record(&IControlSite::LoadSiteAttributes, {Address(element)});
    return S_OK;
}

HRESULT RecordingControlSite::Clone(IControlSite** site)
{
    Record(&IControlSite::Clone);
    // The output is cleared even though the call fails, so a caller that ignores the HRESULT finds
    // null instead of a stale pointer. Both effect stack creators do the same.
    Answer<IControlSite*>(site, nullptr);
    return E_NOTIMPL;
}

HRESULT RecordingControlSite::RunAction(BSTR, IDispatch* control)
{
    // The action id is not in the record: a test can see that an action was requested and for
    // which control, but not which action.
    Record(&IControlSite::RunAction, {Address(control)});
    return S_OK;
}

HRESULT RecordingControlSite::LookupString(BSTR, BSTR* result)
{
    Record(&IControlSite::LookupString);
    // A null BSTR counts as an empty string by COM convention, so this reads as a successful
    // lookup of empty text.
    Answer<BSTR>(result, nullptr);
    return S_OK;
}

HRESULT RecordingControlSite::EvaluateScript(IDispatch* control, BSTR, BSTR, BSTR* output)
{
    // Language and script text are left out of the record, and no script runs; the output is a
    // null BSTR.
    Record(&IControlSite::EvaluateScript, {Address(control)});
    Answer<BSTR>(output, nullptr);
    return S_OK;
}

HRESULT RecordingControlSite::GetPageTime(float* seconds)
{
    Record(&IControlSite::GetPageTime);
    Answer(seconds, 0.0f);
    return S_OK;
}

HRESULT RecordingControlSite::CreateEffectStack(IEffectStack** stack)
{
    Record(&IControlSite::CreateEffectStack);
    Answer<IEffectStack*>(stack, nullptr);
    return E_NOTIMPL;
}

HRESULT RecordingControlSite::CreateOverlayEffectStack(IEffectStack** stack)
{
    Record(&IControlSite::CreateOverlayEffectStack);
    Answer<IEffectStack*>(stack, nullptr);
    return E_NOTIMPL;
}

HRESULT RecordingControlSite::ResolveResources(IControlElement* control)
{
    Record(&IControlSite::ResolveResources, {Address(control)});
    return S_OK;
}

HRESULT RecordingControlSite::ReleaseEffectTargets()
{
    Record(&IControlSite::ReleaseEffectTargets);
    return S_OK;
}

HRESULT RecordingControlSite::StartEffect(LONG kind, IEffect** effect)
{
    // Here the address of the output pointer is recorded too, so a test can check that the
    // caller's own pointer was handed through. It must be read as an address only, since the
    // effect stored there is null.
    Record(&IControlSite::StartEffect, {kind, Address(effect)});
    Answer<IEffect*>(effect, nullptr);
    return S_OK;
}

HRESULT RecordingControlSite::IsEffectAdditive(LONG kind, LONG* additive)
{
    Record(&IControlSite::IsEffectAdditive, {kind});
    // Answers yes, while the other LONG state queries, such as IsHiding and IsTransitionRunning,
    // answer 0.
    Answer<LONG>(additive, 1);
    return S_OK;
}

HRESULT RecordingControlSite::StartExtraEffect(IEffect* effect, LONG kind)
{
    Record(&IControlSite::StartExtraEffect, {Address(effect), kind});
    // S_FALSE is a success code: SUCCEEDED accepts it, but a comparison with S_OK does not. A test
    // can thus tell whether the caller passes this result on unchanged.
    return S_FALSE;
}

HRESULT RecordingControlSite::StopExtraEffects(LONG kind)
{
    Record(&IControlSite::StopExtraEffects, {kind});
    return S_OK;
}

HRESULT RecordingControlSite::IsHiding(LONG* hiding)
{
    Record(&IControlSite::IsHiding);
    Answer<LONG>(hiding, 0);
    return S_OK;
}

HRESULT RecordingControlSite::IsTransitionRunning(LONG* running)
{
    Record(&IControlSite::IsTransitionRunning);
    Answer<LONG>(running, 0);
    return S_OK;
}

HRESULT RecordingControlSite::IsDisableEffectRunning(LONG* running)
{
    Record(&IControlSite::IsDisableEffectRunning);
    Answer<LONG>(running, 0);
    return S_OK;
}

HRESULT RecordingControlSite::GetBuddies(BSTR, LONG* count, IBuddyControl*** buddies)
{
    Record(&IControlSite::GetBuddies);
    // A count of 0 goes with a null array, so the caller has nothing to walk through or release.
    Answer<LONG>(count, 0);
    Answer<IBuddyControl**>(buddies, nullptr);
    return S_OK;
}

HRESULT RecordingControlSite::GetControl(BSTR, ILumaroControl** control)
{
    Record(&IControlSite::GetControl);
    Answer<ILumaroControl*>(control, nullptr);
    return S_OK;
}

HRESULT RecordingControlSite::PlaySound(ThemeSound* sound, LONG suppressible)
{
    Record(&IControlSite::PlaySound, {Address(sound), suppressible});
    return S_OK;
}

HRESULT RecordingControlSite::PlayControlSound(LONG kind)
{
    Record(&IControlSite::PlayControlSound, {kind});
    return S_OK;
}

HRESULT RecordingControlSite::ShowTooltipText(BSTR)
{
    Record(&IControlSite::ShowTooltipText);
    return S_OK;
}

HRESULT RecordingControlSite::ShowTooltip()
{
    Record(&IControlSite::ShowTooltip);
    return S_OK;
}

HRESULT RecordingControlSite::YieldPage(LONG yield)
{
    Record(&IControlSite::YieldPage, {yield});
    return S_OK;
}

HRESULT RecordingControlSite::GetScaledAspectRatio(float* ratio)
{
    Record(&IControlSite::GetScaledAspectRatio);
    Answer(ratio, 1.0f);
    return S_OK;
}

HRESULT RecordingControlSite::NotifyPage(IControlElement* control, LONG code, VARIANT, VARIANT, VARIANT*)
{
    // Only the control and the code are recorded. The two VARIANT parameters are ignored and the
    // result is not written, so a caller that reads the result must have initialized it.
    Record(&IControlSite::NotifyPage, {Address(control), code});
    return S_OK;
}

HRESULT RecordingControlSite::GetPendingWait(LONG* pending)
{
    Record(&IControlSite::GetPendingWait);
    Answer<LONG>(pending, 0);
    return S_OK;
}

HRESULT RecordingControlSite::IsAnimationDisabled(LONG* animationDisabled)
{
    Record(&IControlSite::IsAnimationDisabled);
    Answer<LONG>(animationDisabled, 0);
    return S_OK;
}

HRESULT RecordingControlSite::IsChromeShown(LONG* shown)
{
    Record(&IControlSite::IsChromeShown);
    Answer<LONG>(shown, 0);
    return S_OK;
}

HRESULT RecordingControlSite::GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag)
{
    Record(&IControlSite::GetPlayerItemInfo, {kind});
    // Both texts are null and the flag is 0 despite S_OK, so callers must cope with an item that
    // has no information.
    Answer<BSTR>(firstText, nullptr);
    Answer<BSTR>(secondText, nullptr);
    Answer<LONG>(flag, 0);
    return S_OK;
}

HRESULT RecordingControlSite::IsRightToLeft(LONG* rightToLeft)
{
    Record(&IControlSite::IsRightToLeft);
    Answer<LONG>(rightToLeft, 0);
    return S_OK;
}

HRESULT RecordingControlSite::GetDroppedText(BSTR* text)
{
    Record(&IControlSite::GetDroppedText);
    Answer<BSTR>(text, nullptr);
    // Fails where the other text getters succeed with null, which takes the caller down its error
    // path.
    return E_FAIL;
}

HRESULT RecordingControlSite::SetDroppedBitmap(const BYTE* bitmap, LONG size)
{
    // The bytes are not copied, only their address and size are kept. A test that wants to check
    // the contents must do so while the caller's buffer still exists.
    Record(&IControlSite::SetDroppedBitmap, {Address(bitmap), size});
    return S_OK;
}

HRESULT RecordingControlSite::SelectControl(IDispatch* control)
{
    Record(&IControlSite::SelectControl, {Address(control)});
    return S_OK;
}
