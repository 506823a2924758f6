/*
 * Stands in for the page around a control under test: questions are answered from plain fields a
 * test can set, and many of the control's requests are appended as text to one event log. Reading
 * a skin stores the attribute tables and the object they describe, and the later resource step
 * walks those same tables to fill in handles and test effects. Drawing goes to a separate
 * recording log. The helpers at the end parse a skin, create a control and join it to a fresh site
 * in the order the control needs.
 */
#include "LumaroControls/ControlsTestHelpers.h"

#include "Lumaro/ui/skin/ChildElements.h"
#include "LumaroControls/ControlFactory.h"
#include "idl/ControlChildren.h"
#include "idl/Extensions.h"
#include "platform/com/Bstr.h"
#include "platform/com/TaskMem.h"
#include "platform/xml/XmlDom.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

namespace controls_test {

namespace {

// The offset counts bytes from the start of the object, hence the BYTE cast. T is not checked
// against the record, so the caller must first pick it from record.type.
template <class T>
T* Field(void* base, const PropertyTable& record)
{
    return reinterpret_cast<T*>(static_cast<BYTE*>(base) + record.offset);
}

} // namespace

HRESULT ControlsTestSite::GetWidth(LONG* value)
{
    *value = width;
    return S_OK;
}

HRESULT ControlsTestSite::GetHeight(LONG* value)
{
    *value = height;
    return S_OK;
}

HRESULT ControlsTestSite::SetWidth(LONG value)
{
    width = value;
    return S_OK;
}

HRESULT ControlsTestSite::SetHeight(LONG value)
{
    height = value;
    return S_OK;
}

HRESULT ControlsTestSite::GetX(LONG* value)
{
    *value = x;
    return S_OK;
}

HRESULT ControlsTestSite::GetY(LONG* value)
{
    *value = y;
    return S_OK;
}

HRESULT ControlsTestSite::SetX(LONG value)
{
    x = value;
    return S_OK;
}

HRESULT ControlsTestSite::SetY(LONG value)
{
    y = value;
    return S_OK;
}

HRESULT ControlsTestSite::GetId(BSTR* value)
{
    *value = SysAllocString(id.c_str());
    return S_OK;
}

HRESULT ControlsTestSite::LoadProperties(IXMLDOMElement* element, ResourceResolver* resolverA,
                                         ResourceResolver* resolverB, IControlElement* control, void* propertyBase,
                                         LONG count, const ChildPropertyTable* propertyTables)
{
    // Only the pointers are kept, so the tables and the object must still exist when
    // ResolveResources runs. They are stored before the read and so are set even when it fails.
    tables = propertyTables;
    tableCount = count;
    object = propertyBase;
    return LoadChildElements(propertyTables, count, element, resolverA, resolverB, control, propertyBase);
}

// The copy's tables, tableCount and object stay empty, so ResolveResources on it does nothing
// until it has had its own LoadProperties.
HRESULT ControlsTestSite::Clone(IControlSite** site)
{
    ComPtr<ControlsTestSite> copy = MakeComObject<ControlsTestSite>();
    copy->x = x;
    copy->y = y;
    copy->width = width;
    copy->height = height;
    copy->id = id;
    copy->xcard = xcard;
    copy->visible = visible;
    copy->disabled = disabled;
    copy->page = page;
    copy->drawService = drawService;
    copy->rightToLeft = rightToLeft;
    copy->languageStrings = languageStrings;
    copy->controls = controls;
    copy->droppedText = droppedText;
    // QueryInterface takes the caller's reference; the local pointer drops its own on return.
    return copy->QueryInterface(IControlSite::Iid, reinterpret_cast<void**>(site));
}

HRESULT ControlsTestSite::RunAction(BSTR action, IDispatch*)
{
    events.push_back("action " + Narrow(action));
    return S_OK;
}

HRESULT ControlsTestSite::ResolveResources(IControlElement* control)
{
    // Handles one table against one base address, so the same code serves the control's own object
    // and each item of a child array.
    auto resolve = [this](const ChildPropertyTable& entry, void* base) {
        for (LONG index = 0; index < entry.recordCount; ++index) {
            const PropertyTable& record = entry.records[index];
            if (record.type == ptSound || record.type == ptImage || record.type == ptIcon || record.type == ptFont) {
                auto* named = Field<NamedHandle>(base, record);
                if (named->name && *named->name)
                    named->handle = named->name;
            } else if (record.type == ptEffect) {
                auto* reference = Field<EffectReference>(base, record);
                // Skipping leaves an effect that is already in the field as it was.
                if (!reference->effectText || !*reference->effectText || xcard)
                    continue;
                // The field holds a counted raw pointer, so resolving a second time must release
                // the earlier effect before overwriting it.
                if (reference->effect)
                    reference->effect->Release();
                ComPtr<TestControlEffect> effect =
                    MakeComObject<TestControlEffect>(events, Narrow(reference->effectText));
                // Detach moves the reference into the field without releasing it.
                reference->effect = effect.Detach();
            }
        }
    };
    for (LONG index = 0; index < tableCount; ++index) {
        const ChildPropertyTable& entry = tables[index];
        // A table that is not repeated describes fields of the loaded object itself; a repeated
        // one describes each item of an array that the control owns.
        if (!entry.repeated) {
            resolve(entry, object);
            continue;
        }
        ComPtr<IControlChildren> children = Face<IControlChildren>(control);
        LONG count = 0;
        void* first = nullptr;
        LONG itemSize = 0;
        Bstr name(entry.childName);
        // A control without child arrays, or without this one, is passed over and the call still
        // succeeds.
        if (!children || FAILED(children->GetChildArray(name.Get(), &count, &first, &itemSize)))
            continue;
        // Items lie itemSize bytes apart: with a size of 24, item 2 starts 48 bytes after the
        // first.
        for (LONG item = 0; item < count; ++item)
            resolve(entry, static_cast<BYTE*>(first) + static_cast<std::ptrdiff_t>(item) * itemSize);
    }
    return S_OK;
}

HRESULT ControlsTestSite::GetDrawingContext(IOsdDrawService** service)
{
    if (!service)
        return E_POINTER;
    // Set on every request, so a test may change xcard between two draws. It goes to the recording
    // service even when another one is handed out.
    drawing->textures = !xcard;
    *service = drawService.Get();
    if (*service)
        (*service)->AddRef();
    return S_OK;
}

HRESULT ControlsTestSite::CreateEffectStack(IEffectStack** stack)
{
    if (!stack)
        return E_POINTER;
    ComPtr<RecordingEffectStack> made = drawing->MakeLayer();
    // The list takes its own reference before Detach empties made, so a test can still inspect the
    // stack after the control has released it.
    stacks.push_back(made);
    *stack = made.Detach();
    return S_OK;
}

HRESULT ControlsTestSite::CreateOverlayEffectStack(IEffectStack** stack)
{
    return CreateEffectStack(stack);
}

HRESULT ControlsTestSite::ReleaseEffectTargets()
{
    events.push_back("release effects");
    return S_OK;
}

HRESULT ControlsTestSite::StartEffect(LONG kind, IEffect** effect)
{
    // The event is logged even though no effect object is made; callers get S_OK with a null
    // effect.
    events.push_back("effect " + std::to_string(kind));
    if (effect)
        *effect = nullptr;
    return S_OK;
}

// Ids are matched exactly, spaces included. Unknown ids are skipped, and a repeated id yields the
// control again with another reference.
HRESULT ControlsTestSite::GetBuddies(BSTR idList, LONG* count, IBuddyControl*** buddies)
{
    std::vector<IBuddyControl*> found;
    std::wstring ids = idList ? idList : L"";
    std::size_t start = 0;
    // With "a,b" (size 3) the pieces start at 0 and 2, and the next start, 4, ends the loop.
    // Because of <=, an empty list or a trailing comma also looks up the empty id.
    while (start <= ids.size()) {
        std::size_t end = ids.find(L',', start);
        if (end == std::wstring::npos)
            end = ids.size();
        auto entry = page.find(ids.substr(start, end - start));
        if (entry != page.end()) {
            entry->second->AddRef();
            found.push_back(entry->second.Get());
        }
        start = end + 1;
    }
    *count = static_cast<LONG>(found.size());
    *buddies = static_cast<IBuddyControl**>(CoTaskMemAlloc(sizeof(IBuddyControl*) * (found.size() + 1)));
    // The references taken above pass to the caller along with the array. Its one extra slot keeps
    // the allocation above zero bytes when nothing was found, and is not filled in.
    for (std::size_t index = 0; index < found.size(); ++index)
        (*buddies)[index] = found[index];
    return S_OK;
}

HRESULT ControlsTestSite::PlaySound(ThemeSound* sound, LONG)
{
    // Resolved sounds carry their name as handle.
    events.push_back("play " + Narrow(reinterpret_cast<const wchar_t*>(sound)));
    return S_OK;
}

HRESULT ControlsTestSite::PlayControlSound(LONG kind)
{
    events.push_back("sound " + std::to_string(kind));
    return S_OK;
}

HRESULT ControlsTestSite::NotifyPage(IControlElement*, LONG code, VARIANT first, VARIANT second, VARIANT*)
{
    if (code == CTRLN_GetListItemInfo) {
        EXPECT_EQ(first.vt, VT_I4);
        return S_OK;
    }
    // Other notifications must carry no parameters; one that does fails the test but is still
    // logged.
    EXPECT_EQ(first.vt, VT_EMPTY);
    EXPECT_EQ(second.vt, VT_EMPTY);
    events.push_back("notify " + std::to_string(code));
    return S_OK;
}

HRESULT ControlsTestSite::EvaluateScript(IDispatch*, BSTR language, BSTR scriptText, BSTR* output)
{
    events.push_back("script " + Narrow(language) + ": " + Narrow(scriptText));
    *output = SysAllocString(scriptAnswer.c_str());
    return S_OK;
}

HRESULT ControlsTestSite::SetDroppedBitmap(const BYTE* bitmap, LONG size)
{
    events.push_back("drop " + std::to_string(size));
    // A null bitmap gives an empty range and clears the bytes kept earlier, while the event still
    // shows the size passed in.
    dropped.assign(bitmap, bitmap + (bitmap ? size : 0));
    return S_OK;
}

HRESULT ControlsTestSite::ShowTooltipText(BSTR text)
{
    events.push_back("tooltip " + Narrow(text));
    return S_OK;
}

HRESULT ControlsTestSite::YieldPage(LONG yield)
{
    events.push_back("yield " + std::to_string(yield));
    return S_OK;
}

HRESULT ControlsTestSite::SelectControl(IDispatch*)
{
    events.push_back("select");
    return S_OK;
}

HRESULT ControlsTestSite::GetPlayerItemInfo(LONG kind, BSTR* firstText, BSTR* secondText, LONG* flag)
{
    // kind indexes the two players; any other value leaves the outputs untouched.
    if (kind < 0 || kind > 1)
        return E_INVALIDARG;
    *firstText = SysAllocString(players[kind].first.c_str());
    *secondText = SysAllocString(players[kind].second.c_str());
    *flag = players[kind].opening;
    return S_OK;
}

HRESULT ControlsTestSite::IsChromeShown(LONG* shown)
{
    *shown = chromeShown;
    return S_OK;
}

HRESULT ControlsTestSite::GetControl(BSTR id, ILumaroControl** control)
{
    *control = nullptr;
    const auto found = controls.find(id ? id : L"");
    if (found == controls.end())
        return E_INVALIDARG;
    *control = found->second.Get();
    (*control)->AddRef();
    return S_OK;
}

HRESULT ControlsTestSite::GetDroppedText(BSTR* text)
{
    *text = nullptr;
    // No text at all fails, whereas text that is set but empty succeeds with an empty string.
    if (!droppedText)
        return E_FAIL;
    *text = SysAllocString(droppedText->c_str());
    return S_OK;
}

HRESULT ControlsTestSite::IsRightToLeft(LONG* value)
{
    *value = rightToLeft;
    return S_OK;
}

HRESULT ControlsTestSite::LookupString(BSTR text, BSTR* result)
{
    *result = nullptr;
    const std::wstring source = text ? text : L"";
    // Three characters is the shortest form with an id between the signs, so "$" and "$$" are not
    // looked up.
    if (source.size() < 3 || source.front() != L'$' || source.back() != L'$')
        return S_OK;
    // For "$ok$" (size 4) this takes 2 characters from index 1, "ok". An unknown id still returns
    // S_OK, with a null result.
    const auto found = languageStrings.find(source.substr(1, source.size() - 2));
    if (found != languageStrings.end())
        *result = SysAllocString(found->second.c_str());
    return S_OK;
}

std::vector<std::string> ControlsTestSite::TakeEvents()
{
    std::vector<std::string> taken;
    taken.swap(events);
    return taken;
}

TestControlEffect* ControlsTestSite::EffectOf(const EffectReference& reference)
{
    // The cast is unchecked and holds only for effects that ResolveResources made.
    return static_cast<TestControlEffect*>(reference.effect);
}

ComPtr<IXMLDOMElement> ParseElement(const std::wstring& xml)
{
    ComPtr<IXMLDOMDocument2> document;
    EXPECT_EQ(CreateDomDocument(&document), S_OK);
    VARIANT_BOOL loaded = VARIANT_FALSE;
    ComPtr<IXMLDOMElement> element;
    Bstr text(xml);
    // loadXML reports bad XML with S_FALSE, which SUCCEEDED would accept, hence the exact
    // comparison.
    if (document && document->loadXML(text.Get(), &loaded) == S_OK && loaded)
        document->get_documentElement(&element);
    EXPECT_TRUE(element) << "the XML parses";
    // The expectations do not stop the test, so callers must be ready for null.
    return element;
}

ComPtr<IControlElement> CreateControl(const wchar_t* typeName)
{
    ComPtr<IControlElement> control;
    EXPECT_EQ(CreateControlByName(typeName, kControlsNamespace, &control), S_OK);
    EXPECT_TRUE(control);
    return control;
}

wchar_t* NameResolver::Resolve(const wchar_t* name)
{
    // Counts the terminator too: "ab" copies three characters. The name must not be null.
    const size_t bytes = (std::wcslen(name) + 1) * sizeof(wchar_t);
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (copy)
        std::memcpy(copy, name, bytes);
    return copy;
}

PlacedControl::PlacedControl(const wchar_t* typeName, const std::wstring& xml, ResourceResolver* resolver)
        : site(MakeComObject<ControlsTestSite>()),
          element(CreateControl(typeName))
{
    // The failure is already reported by CreateControl; input stays null, so a test must check
    // element before using either.
    if (!element)
        return;
    input = Face<IControlInput>(element.Get());
    // The site is set before the skin is read and the control attached, so that both steps can
    // reach it.
    element->SetSite(site.Get());
    ComPtr<IXMLDOMElement> skin = ParseElement(xml);
    if (skin) {
        EXPECT_TRUE(SUCCEEDED(element->LoadProperties(skin.Get(), resolver, nullptr)));
    }
    element->Attach();
    // Drops the events of the set-up, so a test's first TakeEvents shows only what it caused
    // itself.
    site->TakeEvents();
}

std::vector<std::string> PlacedControl::Drawn()
{
    EXPECT_EQ(element->Draw(), S_OK);
    return site->TakeDraws();
}

} // namespace controls_test
