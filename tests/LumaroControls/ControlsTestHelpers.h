#pragma once
// What the control suites share: a site that answers from its own state and records
// what the controls ask of the page (effects started by kind, sounds, notifications,
// actions) and what they draw, the host's attribute reader behind its LoadProperties, and
// the test effects (of the recording drawing helpers) that the site makes from effect
// attributes.
#include "LumaroControls/DrawRecordingHelpers.h"
#include "uibase/ControlTestHelpers.h"

#include "Lumaro/ui/OsdServices.h"

#include "idl/ControlValue.h"
#include "idl/Effect.h"
#include "idl/SkinAttributes.h"
#include "platform/xml/XmlDom.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace controls_test {

// A visible, enabled site at (x, y) with size (width, height) and id "site". Its events,
// in order: "effect <kind>" (StartEffect), "sound <kind>" (PlayControlSound), "play
// <name>" (PlaySound of a resolved sound), "notify <code>", "action <text>", "release
// effects", "tooltip <text>", "yield <on>", "select" (SelectControl), and the test
// effects' "<text> start" and "<text> stop". The page's item-info question
// (CTRLN_GetListItemInfo) is answered without an event. Its drawing service records what
// the control draws (texture output unless xcard); its layers record into the same log;
// image, icon and font fields resolve to their names.
class ControlsTestSite final : public RecordingControlSite {
public:
    LONG x = 0;
    LONG y = 0;
    LONG width = 100;
    LONG height = 20;
    std::wstring id = L"site";
    // The display runs on the Xcard output: effect attributes make no effects.
    bool xcard = false;
    std::vector<std::string> events;
    // The page's controls that buddies are found among, by id.
    std::map<std::wstring, ComPtr<IBuddyControl>> page;
    std::wstring scriptAnswer;
    std::vector<BYTE> dropped;
    // What the two players play: the item's two res texts and whether it is opening.
    struct PlayerItem {
        std::wstring first;
        std::wstring second;
        LONG opening = 0;
    };
    PlayerItem players[2];
    LONG chromeShown = 0;
    // The recording drawing service, and what GetDrawingContext hands out: the recording
    // one unless a test sets another, or none. The effect stacks the site made, in order,
    // log into the recording service.
    ComPtr<RecordingDrawService> drawing = MakeComObject<RecordingDrawService>();
    ComPtr<IOsdDrawService> drawService{drawing.Get()};
    std::vector<ComPtr<RecordingEffectStack>> stacks;
    // The reading direction and the language strings looked up by the "$id$" texts.
    LONG rightToLeft = 0;
    std::map<std::wstring, std::wstring> languageStrings;
    // The page's controls GetControl finds by id, and the text of a drop (none when the
    // drop carries no text).
    std::map<std::wstring, ComPtr<ILumaroControl>> controls;
    std::optional<std::wstring> droppedText;
    // The attribute tables and object of the last LoadProperties.
    const ChildPropertyTable* tables = nullptr;
    LONG tableCount = 0;
    void* object = nullptr;

    HRESULT GetWidth(LONG* value) override;
    HRESULT GetHeight(LONG* value) override;
    HRESULT SetWidth(LONG value) override;
    HRESULT SetHeight(LONG value) override;
    HRESULT GetX(LONG* value) override;
    HRESULT GetY(LONG* value) override;
    HRESULT SetX(LONG value) override;
    HRESULT SetY(LONG value) override;
    HRESULT GetId(BSTR* value) override;
    // Reads the element with the host's attribute reader (own attributes and children).
    HRESULT LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA, ResourceResolver* resolverB,
                           IControlElement* control, void* propertyBase, LONG count,
                           const ChildPropertyTable* propertyTables) override;
    // A copy with the same state and an empty event log.
    HRESULT Clone(IControlSite** site) override;
    HRESULT RunAction(BSTR action, IDispatch* control) override;
    // Makes a test effect for every effect field with text (none on the Xcard output),
    // and gives every named sound, image, icon and font its name as handle.
    HRESULT ResolveResources(IControlElement* control) override;
    HRESULT GetDrawingContext(IOsdDrawService** service) override;
    HRESULT CreateEffectStack(IEffectStack** stack) override;
    HRESULT CreateOverlayEffectStack(IEffectStack** stack) override;
    HRESULT ReleaseEffectTargets() override;
    HRESULT StartEffect(LONG kind, IEffect** effect) override;
    HRESULT GetBuddies(BSTR idList, LONG* count, IBuddyControl*** buddies) override;
    HRESULT PlaySound(ThemeSound* sound, LONG suppressible) override;
    HRESULT PlayControlSound(LONG kind) override;
    HRESULT NotifyPage(IControlElement* control, LONG code, VARIANT firstParameter, VARIANT secondParameter,
                       VARIANT* result) override;
    // Records "script <language>: <text>" and answers scriptAnswer.
    HRESULT EvaluateScript(IDispatch* control, BSTR language, BSTR scriptText, BSTR* output) override;
    // Records "drop <size>" and keeps the bytes in dropped.
    HRESULT SetDroppedBitmap(const BYTE* bitmap, LONG size) override;
    HRESULT ShowTooltipText(BSTR text) override;
    HRESULT YieldPage(LONG yield) override;
    HRESULT SelectControl(IDispatch* control) override;
    HRESULT GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag) override;
    HRESULT IsChromeShown(LONG* shown) override;
    HRESULT IsRightToLeft(LONG* value) override;
    // The language string of a "$id$" text in languageStrings; null for any other text.
    HRESULT LookupString(BSTR text, BSTR* result) override;
    HRESULT GetControl(BSTR id, ILumaroControl** control) override;
    HRESULT GetDroppedText(BSTR* text) override;

    // What the control drew since the last call, as log lines.
    std::vector<std::string> TakeDraws() { return drawing->TakeLines(); }

    // The events since the last call, and a fresh log.
    std::vector<std::string> TakeEvents();
    // The test effect made for an effect field; null when none was made.
    static TestControlEffect* EffectOf(const EffectReference& reference);
};

// The document element of the text; fails the test when it does not parse.
ComPtr<IXMLDOMElement> ParseElement(const std::wstring& xml);

// A new control of the module's table by type name; fails the test when none is made.
ComPtr<IControlElement> CreateControl(const wchar_t* typeName);

// The control's interface I.
template <class I>
ComPtr<I> Face(IUnknown* control)
{
    ComPtr<I> face;
    control->QueryInterface(I::Iid, reinterpret_cast<void**>(&face));
    return face;
}

// A resolver that answers every resource name with the name itself, so icon and image
// source fields keep the skin's names.
class NameResolver final : public ComObject<ResourceResolver> {
public:
    wchar_t* Resolve(const wchar_t* name) override;
    const wchar_t* GetBase() override { return L""; }
    LONG GetBaseLength() override { return 0; }
    HRESULT OpenResource(const wchar_t*, LONG, IStream**) override { return E_NOTIMPL; }
};

// A control placed on a new test site, its skin read from xml (resource names through the
// resolver, when one is given) and attached.
struct PlacedControl {
    PlacedControl(const wchar_t* typeName, const std::wstring& xml, ResourceResolver* resolver = nullptr);

    // Draws the control (expecting S_OK) and answers what it drew.
    std::vector<std::string> Drawn();

    ComPtr<ControlsTestSite> site;
    ComPtr<IControlElement> element;
    ComPtr<IControlInput> input;
};

} // namespace controls_test
