#pragma once
// What the element contract tests share: the test plug-in loaded as the host loads
// plug-ins, calls by slot number, and a control site that records every call by slot.
#include "idl/ControlSite.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/ComObject.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

// Calls the operation in vtable slot `slot` of an interface, as a caller that knows only
// the slot number does (g++'s ABI: a member function takes the object as its first
// argument).
template <class... Arguments>
HRESULT CallSlot(IUnknown* face, int slot, Arguments... arguments)
{
    using Operation = HRESULT (*)(IUnknown*, Arguments...);
    Operation operation = (*reinterpret_cast<Operation* const*>(face))[slot];
    return operation(face, arguments...);
}

// The vtable slot of an interface's virtual member function (in g++'s ABI a pointer to a
// virtual member holds 1 plus the slot's byte offset).
template <class Member>
int SlotOf(Member operation)
{
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } representation;
    static_assert(sizeof(representation) == sizeof(operation), "a member pointer is two words");
    std::memcpy(&representation, &operation, sizeof(representation));
    return static_cast<int>((representation.pointer - 1) / sizeof(void*));
}

// One call a site received: its slot and its arguments (pointers as addresses).
struct SiteCall {
    int slot;
    std::vector<std::intptr_t> arguments;

    bool operator==(const SiteCall&) const = default;
};

void PrintTo(const SiteCall& call, std::ostream* stream);

template <class T>
std::intptr_t Address(T* pointer)
{
    return reinterpret_cast<std::intptr_t>(pointer);
}

// A site that answers from its own state and records every call: visible and enabled,
// id "fake-site", at (11, 22) with size 640 x 480.
class RecordingControlSite : public ComObject<IControlSite> {
public:
    VARIANT_BOOL visible = VARIANT_TRUE;
    VARIANT_BOOL disabled = VARIANT_FALSE;
    std::vector<SiteCall> calls;

    HRESULT GetWidth(LONG* width) override;
    HRESULT GetHeight(LONG* height) override;
    HRESULT SetWidth(LONG width) override;
    HRESULT SetHeight(LONG height) override;
    HRESULT SetVisible(VARIANT_BOOL value) override;
    HRESULT GetVisible(VARIANT_BOOL* value) override;
    HRESULT SetDisabled(VARIANT_BOOL value) override;
    HRESULT GetDisabled(VARIANT_BOOL* value) override;
    HRESULT GetId(BSTR* id) override;
    HRESULT GetX(LONG* x) override;
    HRESULT GetY(LONG* y) override;
    HRESULT SetX(LONG x) override;
    HRESULT SetY(LONG y) override;
    HRESULT SetOverlayEffectState(LONG on) override;
    HRESULT GetAnchorPoint(BSTR id, LONG anchor, LONG* x, LONG* y) override;
    HRESULT GetDrawingContext(IOsdDrawService** drawService) override;
    HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB,
                           IControlElement* control, void* propertyBase, LONG tableCount,
                           const ChildPropertyTable* tables) override;
    HRESULT LoadSiteAttributes(IXMLDOMElement* element) override;
    HRESULT Clone(IControlSite** site) override;
    HRESULT RunAction(BSTR actionId, IDispatch* control) override;
    HRESULT LookupString(BSTR text, BSTR* result) override;
    HRESULT EvaluateScript(IDispatch* control, BSTR language, BSTR scriptText, BSTR* output) override;
    HRESULT GetPageTime(float* seconds) override;
    HRESULT CreateEffectStack(IEffectStack** stack) override;
    HRESULT CreateOverlayEffectStack(IEffectStack** stack) override;
    HRESULT ResolveResources(IControlElement* control) override;
    HRESULT ReleaseEffectTargets() override;
    HRESULT StartEffect(LONG kind, IEffect** effect) override;
    HRESULT IsEffectAdditive(LONG kind, LONG* additive) override;
    HRESULT StartExtraEffect(IEffect* effect, LONG kind) override;
    HRESULT StopExtraEffects(LONG kind) override;
    HRESULT IsHiding(LONG* hiding) override;
    HRESULT IsTransitionRunning(LONG* running) override;
    HRESULT IsDisableEffectRunning(LONG* running) override;
    HRESULT GetBuddies(BSTR idList, LONG* count, IBuddyControl*** buddies) override;
    HRESULT GetControl(BSTR id, ILumaroControl** control) override;
    HRESULT PlaySound(ThemeSound* sound, LONG suppressible) override;
    HRESULT PlayControlSound(LONG kind) override;
    HRESULT ShowTooltipText(BSTR text) override;
    HRESULT ShowTooltip() override;
    HRESULT YieldPage(LONG yield) override;
    HRESULT GetScaledAspectRatio(float* ratio) override;
    HRESULT NotifyPage(IControlElement* control, LONG code, VARIANT firstParameter, VARIANT secondParameter,
                       VARIANT* result) override;
    HRESULT GetPendingWait(LONG* pending) override;
    HRESULT IsAnimationDisabled(LONG* animationDisabled) override;
    HRESULT IsChromeShown(LONG* shown) override;
    HRESULT GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag) override;
    HRESULT IsRightToLeft(LONG* rightToLeft) override;
    HRESULT GetDroppedText(BSTR* text) override;
    HRESULT SetDroppedBitmap(const BYTE* bitmap, LONG size) override;
    HRESULT SelectControl(IDispatch* control) override;

private:
    template <class Member>
    void Record(Member operation, std::initializer_list<std::intptr_t> arguments = {})
    {
        calls.push_back(SiteCall{SlotOf(operation), arguments});
    }
};

// The test plug-in, opened with dlopen (RTLD_NOW | RTLD_LOCAL) and closed at the end.
class TestPluginLibrary {
public:
    TestPluginLibrary();
    ~TestPluginLibrary();
    TestPluginLibrary(const TestPluginLibrary&) = delete;
    TestPluginLibrary& operator=(const TestPluginLibrary&) = delete;

    // A new element of the class, through the plug-in's class factory; fails the test when
    // it cannot be made.
    ComPtr<IControlElement> CreateElement(REFCLSID clsid);

private:
    void* handle_ = nullptr;
    LPFNGETCLASSOBJECT getClassObject_ = nullptr;
};
