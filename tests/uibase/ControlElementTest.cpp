// The element contract as the host sees it: elements of the test plug-in, loaded with
// dlopen, driven by slot number through their interfaces, with a site that records
// which of its slots each operation reaches.
#include "plugin/TestPlugin.h"
#include "uibase/ControlTestHelpers.h"

#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
// Creates a focusable element and fetches its interfaces, but gives it no site: a test that needs
// one calls GiveSite first. control_, input_ and record_ are faces of the same element. Members
// are destroyed in reverse order, so plugin_ stays first in the list to go last, after the
// pointers into the plug-in's code have been released.
class ControlElementTest : public testing::Test {
protected:
    void SetUp() override
    {
        element_ = plugin_.CreateElement(CLSID_TestFocusableControl);
        ASSERT_TRUE(element_);
        site_ = MakeComObject<RecordingControlSite>();
        ASSERT_EQ(element_->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&control_)), S_OK);
        ASSERT_EQ(element_->QueryInterface(IControlInput::Iid, reinterpret_cast<void**>(&input_)), S_OK);
        ASSERT_EQ(element_->QueryInterface(ITestControlRecord::Iid, reinterpret_cast<void**>(&record_)), S_OK);
    }

    // IUnknown takes slots 0 to 2, so slot 3 is the element interface's first own one. The cast
    // passes the interface pointer the slot expects, not one to the recording class. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    void GiveSite() { ASSERT_EQ(CallSlot(element_.Get(), 3, static_cast<IControlSite*>(site_.Get())), S_OK); }

    // The calls the element recorded, one line each.
    std::wstring ElementCalls()
    {
        // The record grows over the whole test and is not cleared by reading. Tests therefore take
        // its text before a call and compare only what follows that length. The returned string
        // belongs to the caller, who frees it; a null one reads as empty text.
        BSTR calls = nullptr;
        EXPECT_EQ(record_->GetCalls(&calls), S_OK);
        std::wstring text(calls ? calls : L"");
        SysFreeString(calls);
        return text;
    }

    TestPluginLibrary plugin_;
    ComPtr<IControlElement> element_;
    ComPtr<ILumaroControl> control_;
    ComPtr<IControlInput> input_;
    ComPtr<ITestControlRecord> record_;
    ComPtr<RecordingControlSite> site_;
};

// An ILumaroControl operation called by its slot; a getter writes its answer as text.
struct ControlOperationCase {
    const char* name;
    // A getter replaces the answer; a put leaves it as the caller passed it, which is why the puts
    // in the table expect an empty one.
    std::function<HRESULT(IUnknown* face, std::wstring& answer)> call;
    // The site calls expected, in order, each as a slot number and its arguments. An empty list
    // also tells the test without a site that the operation must succeed there.
    std::vector<SiteCall> siteCalls;
    std::wstring answer;
};

template <class T>
HRESULT GetBySlot(IUnknown* face, int slot, std::wstring& answer)
{
    // Zeroed first, so a getter that fails without writing yields "0" or empty text instead of an
    // undefined value. A BSTR is copied into the answer and then freed; numbers are written in
    // decimal, so VARIANT_TRUE reads "-1".
    T value{};
    HRESULT hr = CallSlot(face, slot, &value);
    if constexpr (std::is_same_v<T, BSTR>) {
        answer = value ? value : L"";
        SysFreeString(value);
    } else {
        answer = std::to_wstring(value);
    }
    return hr;
}

// Binds only the slot number. The interface comes in at the call, so the table can be built before
// any element exists.
template <class T>
std::function<HRESULT(IUnknown*, std::wstring&)> Get(int slot)
{
    return [slot](IUnknown* face, std::wstring& answer) { return GetBySlot<T>(face, slot, answer); };
}

// Callers name T explicitly, so that a literal such as 300 reaches the slot as a LONG and a truth
// value as a VARIANT_BOOL, the widths the slot's signature expects.
template <class T>
std::function<HRESULT(IUnknown*, std::wstring&)> Put(int slot, T value)
{
    return [slot, value](IUnknown* face, std::wstring&) { return CallSlot(face, slot, value); };
}

// ILumaroControl slots 7 to 21 and the site slots each reaches (the site is visible).
const std::vector<ControlOperationCase> kControlOperations = {
    {"put visible, unchanged", Put<VARIANT_BOOL>(7, VARIANT_TRUE), {{8, {}}, {7, {VARIANT_TRUE}}}, L""},
    {"get visible", Get<VARIANT_BOOL>(8), {{8, {}}}, L"-1"},
    {"put disabled", Put<VARIANT_BOOL>(9, VARIANT_TRUE), {{9, {VARIANT_TRUE}}}, L""},
    {"get disabled, as put", Get<VARIANT_BOOL>(10), {{10, {}}}, L"-1"},
    {"get id", Get<BSTR>(11), {{11, {}}}, L"fake-site"},
    {"get type", Get<BSTR>(12), {}, L"focusable"},
    {"get width", Get<LONG>(13), {{3, {}}}, L"640"},
    {"get height", Get<LONG>(14), {{4, {}}}, L"480"},
    {"put width", Put<LONG>(15, 300), {{5, {300}}}, L""},
    {"put height", Put<LONG>(16, 200), {{6, {200}}}, L""},
    {"get x", Get<LONG>(17), {{12, {}}}, L"11"},
    {"get y", Get<LONG>(18), {{13, {}}}, L"22"},
    {"put x", Put<LONG>(19, -5), {{14, {-5}}}, L""},
    {"put y", Put<LONG>(20, 6), {{15, {6}}}, L""},
    {"SetOverlayEffectState", Put<VARIANT_BOOL>(21, VARIANT_TRUE), {{16, {VARIANT_TRUE}}}, L""},
};

// The cases share one site, so their order counts: "get disabled" expects -1 because the row
// before it put VARIANT_TRUE, and the sizes are read before they are changed. As an example, "put
// x" calls control slot 19 with -5 and must show up as site slot 14 with -5.
TEST_F(ControlElementTest, EveryControlOperationReachesItsSiteSlot)
{
    GiveSite();
    for (const ControlOperationCase& operation : kControlOperations) {
        SCOPED_TRACE(operation.name);
        // Leaves only this operation's calls to compare, while the site keeps the values put so
        // far.
        site_->calls.clear();
        std::wstring answer;
        EXPECT_EQ(operation.call(control_.Get(), answer), S_OK);
        EXPECT_EQ(site_->calls, operation.siteCalls);
        EXPECT_EQ(answer, operation.answer);
    }
}

// Runs the same table without GiveSite. Operations that would reach the site must answer
// E_UNEXPECTED, while Detach, Attach and GetSite still succeed.
TEST_F(ControlElementTest, WithoutASiteTheSiteOperationsAnswerUnexpected)
{
    for (const ControlOperationCase& operation : kControlOperations) {
        SCOPED_TRACE(operation.name);
        std::wstring answer;
        // Only the type name is the element's own.
        EXPECT_EQ(operation.call(control_.Get(), answer), operation.siteCalls.empty() ? S_OK : E_UNEXPECTED);
    }
    EXPECT_EQ(CallSlot(element_.Get(), 4), S_OK) << "Detach";
    EXPECT_EQ(CallSlot(element_.Get(), 5), S_OK) << "Attach";
    EXPECT_EQ(CallSlot(element_.Get(), 10, static_cast<IXMLDOMElement*>(nullptr),
                       static_cast<ResourceResolver*>(nullptr), static_cast<ResourceResolver*>(nullptr)),
              E_UNEXPECTED)
        << "LoadProperties";
    EXPECT_EQ(CallSlot(element_.Get(), 8, static_cast<IControlSite**>(nullptr)), S_OK) << "GetSite, no out pointer";
    // Starts as a real pointer, so the null expected below must have been written by the element.
    IControlSite* site = site_.Get();
    EXPECT_EQ(CallSlot(element_.Get(), 8, &site), S_OK);
    EXPECT_EQ(site, nullptr);
    EXPECT_TRUE(site_->calls.empty());
}

// A put reads the old value through site slot 8 and writes the new one through slot 7 in any case.
// Only when the two differ as truth values do slots 30 and 40 and the element's OnVisibleChanged
// follow. From 0 to -1 gives 8, 7 with -1, 30 with 1 and 0, and 40 with 2. From -1 to 1 both count
// as visible, so it stops after slot 7, which gets the 1 unchanged.
TEST_F(ControlElementTest, PutVisibleNotifiesOnlyAChange)
{
    struct VisibilityCase {
        VARIANT_BOOL before;
        VARIANT_BOOL put;
        std::vector<SiteCall> siteCalls;
        std::wstring elementCalls;
    };
    const VisibilityCase cases[] = {
        {VARIANT_TRUE, VARIANT_TRUE, {{8, {}}, {7, {VARIANT_TRUE}}}, L""},
        {VARIANT_FALSE, VARIANT_FALSE, {{8, {}}, {7, {VARIANT_FALSE}}}, L""},
        // Any non-zero value is visible.
        {VARIANT_TRUE, static_cast<VARIANT_BOOL>(1), {{8, {}}, {7, {1}}}, L""},
        {VARIANT_FALSE,
         VARIANT_TRUE,
         {{8, {}}, {7, {VARIANT_TRUE}}, {30, {1, 0}}, {40, {2}}},
         L"OnVisibleChanged -1\n"},
        {VARIANT_TRUE,
         VARIANT_FALSE,
         {{8, {}}, {7, {VARIANT_FALSE}}, {30, {0, 0}}, {40, {3}}},
         L"OnVisibleChanged 0\n"},
    };
    GiveSite();
    for (const VisibilityCase& visibility : cases) {
        SCOPED_TRACE(testing::Message() << "from " << visibility.before << " to " << visibility.put);
        // Set directly on the site, past the element, so preparing a case causes no notification
        // of its own.
        site_->visible = visibility.before;
        site_->calls.clear();
        std::wstring before = ElementCalls();
        EXPECT_EQ(CallSlot(control_.Get(), 7, visibility.put), S_OK);
        EXPECT_EQ(site_->calls, visibility.siteCalls);
        EXPECT_EQ(ElementCalls().substr(before.size()), visibility.elementCalls);
    }
}

TEST_F(ControlElementTest, ElementSlotsReachTheirOperations)
{
    struct ElementSlotCase {
        int slot;
        std::function<HRESULT(IUnknown*)> call;
        HRESULT result;
        std::wstring elementCalls;
    };
    // Both out values start as the opposite of what is expected: refresh must turn true through
    // slot 13, and clone must be nulled by slot 9 although that call fails with E_NOTIMPL.
    BOOL refresh = FALSE;
    IControlElement* clone = element_.Get();
    const ElementSlotCase cases[] = {
        {9, [&](IUnknown* face) { return CallSlot(face, 9, &clone); }, E_NOTIMPL, L""},
        {11, [](IUnknown* face) { return CallSlot(face, 11); }, S_OK, L"Draw\n"},
        {12, [](IUnknown* face) { return CallSlot(face, 12); }, S_OK, L"DrawOverlay\n"},
        {13, [&](IUnknown* face) { return CallSlot(face, 13, DWORD{40}, &refresh); }, S_OK, L"OnTimeElapsed 40\n"},
        {14, [](IUnknown* face) { return CallSlot(face, 14); }, S_OK, L"RunAction\n"},
        {15, [](IUnknown* face) { return CallSlot(face, 15); }, S_OK, L""},
        {16, [](IUnknown* face) { return CallSlot(face, 16); }, S_OK, L""},
    };
    GiveSite();
    for (const ElementSlotCase& slot : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << slot.slot);
        std::wstring before = ElementCalls();
        EXPECT_EQ(slot.call(element_.Get()), slot.result);
        EXPECT_EQ(ElementCalls().substr(before.size()), slot.elementCalls);
    }
    EXPECT_EQ(clone, nullptr);
    EXPECT_TRUE(refresh);
    // The site is present but none of these operations may reach it; slots 15 and 16 succeed
    // without leaving a line in the element's record either.
    EXPECT_TRUE(site_->calls.empty());
}

// Follows one site through its whole stay: handed over, read back, used by Attach and Detach, and
// let go.
TEST_F(ControlElementTest, AttachResolvesAndDetachReleasesThroughTheSite)
{
    GiveSite();
    IControlSite* site = nullptr;
    EXPECT_EQ(CallSlot(element_.Get(), 8, &site), S_OK);
    EXPECT_EQ(site, site_.Get());
    // GetSite hands out a reference of its own, which has to be given back, or the count checked
    // at the end would be one too high.
    site->Release();

    EXPECT_EQ(CallSlot(element_.Get(), 5), S_OK);
    EXPECT_EQ(CallSlot(element_.Get(), 4), S_OK);
    // Attach passes the element itself to site slot 28; Detach calls slot 29 without arguments.
    std::vector<SiteCall> expected = {{28, {Address(element_.Get())}}, {29, {}}};
    EXPECT_EQ(site_->calls, expected);

    // The variable still holds the old pointer, so null here shows that the element wrote it.
    EXPECT_EQ(CallSlot(element_.Get(), 8, &site), S_OK);
    EXPECT_EQ(site, nullptr) << "the site is released on Detach";
    // AddRef returns the new count: one for site_ and one for this call. A reference still held by
    // the element would make it 3. The Release below balances the call.
    EXPECT_EQ(site_->AddRef(), 2u);
    site_->Release();
}

TEST_F(ControlElementTest, LoadPropertiesHandsTheElementAndItsTablesToTheSite)
{
    GiveSite();
    // These only lend three distinct addresses to stand for the XML element and the resolvers.
    // Nothing on the way may dereference them; the test checks just that they arrive unchanged and
    // in order.
    int element = 0, resolverA = 0, resolverB = 0;
    EXPECT_EQ(CallSlot(element_.Get(), 10, reinterpret_cast<IXMLDOMElement*>(&element),
                       reinterpret_cast<ResourceResolver*>(&resolverA),
                       reinterpret_cast<ResourceResolver*>(&resolverB)),
              S_OK);

    void* object = nullptr;
    LONG tableCount = 0;
    const ChildPropertyTable* tables = nullptr;
    // The element tells which object and property tables it works with, so they can be compared
    // with what reached the site. The three arguments of slot 10 arrive at site slot 19 as seven:
    // the element, its object, the table count and the tables are added.
    ASSERT_EQ(record_->GetPropertyArguments(&object, &tableCount, &tables), S_OK);
    std::vector<SiteCall> expected = {{19,
                                       {Address(&element), Address(&resolverA), Address(&resolverB),
                                        Address(element_.Get()), Address(object), tableCount, Address(tables)}}};
    EXPECT_EQ(site_->calls, expected);
    // Without these two checks, an element with no tables would match itself and pass.
    EXPECT_NE(tableCount, 0);
    EXPECT_NE(tables, nullptr);
}

TEST_F(ControlElementTest, InputIsTakenOnlyWhileVisibleAndEnabled)
{
    struct InputCase {
        VARIANT_BOOL visible;
        VARIANT_BOOL disabled;
        HRESULT result;
    };
    const InputCase cases[] = {
        {VARIANT_TRUE, VARIANT_FALSE, S_OK},
        {VARIANT_FALSE, VARIANT_FALSE, S_FALSE},
        {VARIANT_TRUE, VARIANT_TRUE, S_FALSE},
    };
    GiveSite();
    for (const InputCase& state : cases) {
        SCOPED_TRACE(testing::Message() << "visible " << state.visible << ", disabled " << state.disabled);
        site_->visible = state.visible;
        site_->disabled = state.disabled;
        // -1 marks values not written: a refused GetInputRect must leave all four alone. When
        // input is taken they become the site's position and size, 11, 22, 640 and 480.
        LONG x = -1, y = -1, width = -1, height = -1;
        EXPECT_EQ(CallSlot(input_.Get(), 3, &x, &y, &width, &height), state.result);
        std::vector<LONG> expectedRect = {11, 22, 640, 480};
        if (state.result != S_OK)
            expectedRect = {-1, -1, -1, -1};
        EXPECT_EQ((std::vector<LONG>{x, y, width, height}), expectedRect);
        EXPECT_EQ(CallSlot(input_.Get(), 4, LONG{mdirDown}, LONG{10}, LONG{20}), state.result) << "Activate";
    }
    // The element's own methods run in all three states, hidden and disabled included; the state
    // shows only in the S_FALSE they answer.
    EXPECT_EQ(ElementCalls(),
              L"GetInputRect\nActivate 2 10 20\n"
              L"GetInputRect\nActivate 2 10 20\n"
              L"GetInputRect\nActivate 2 10 20\n");
}

// S_FALSE is a success code in COM, so the results are compared exactly instead of by success or
// failure.
TEST_F(ControlElementTest, InputSlotsReachTheirOperations)
{
    struct InputSlotCase {
        int slot;
        std::function<HRESULT(IUnknown*)> call;
        HRESULT result;
        std::wstring elementCall;
    };
    LONG x = 0, y = 0;
    // Starts non-null, so the null expected at the end has to come from DragOver or Drop.
    IControlInput* target = input_.Get();
    DWORD types = kDropText;
    const InputSlotCase cases[] = {
        {5, [&](IUnknown* face) { return CallSlot(face, 5, &x, &y); }, S_OK, L"GetCenter"},
        {6, [](IUnknown* face) { return CallSlot(face, 6); }, S_OK, L"Deactivate"},
        {7, [](IUnknown* face) { return CallSlot(face, 7, mdirLeft); }, S_FALSE, L"Move 3"},
        {8, [](IUnknown* face) { return CallSlot(face, 8, LONG{12}); }, S_FALSE, L"OnCommand 12"},
        {9, [](IUnknown* face) { return CallSlot(face, 9, LONG{9}); }, S_FALSE, L"OnKey 9"},
        {10, [](IUnknown* face) { return CallSlot(face, 10, LONG{1}, LONG{2}, LONG{0}); }, S_FALSE, L"Select 1 2 0"},
        {11, [](IUnknown* face) { return CallSlot(face, 11, LONG{3}, LONG{4}); }, S_FALSE, L"PointerMoveOverlay 3 4"},
        {12, [](IUnknown* face) { return CallSlot(face, 12, LONG{5}, LONG{6}); }, S_FALSE, L"PointerMove 5 6"},
        {13, [](IUnknown* face) { return CallSlot(face, 13, LONG{7}, LONG{8}); }, S_FALSE, L"PointerDown 7 8"},
        {14, [](IUnknown* face) { return CallSlot(face, 14, LONG{9}, LONG{10}); }, S_FALSE, L"PointerUp 9 10"},
        {15, [](IUnknown* face) { return CallSlot(face, 15, LONG{-120}); }, S_FALSE, L"OnInput -120"},
        {16, [&](IUnknown* face) { return CallSlot(face, 16, LONG{1}, LONG{2}, &types, &target); }, S_FALSE,
         L"DragOver 1 2 16"},
        {17, [&](IUnknown* face) { return CallSlot(face, 17, &types, &target); }, S_FALSE, L"Drop 16"},
    };
    GiveSite();
    for (const InputSlotCase& slot : cases) {
        SCOPED_TRACE(testing::Message() << "slot " << slot.slot);
        std::wstring before = ElementCalls();
        EXPECT_EQ(slot.call(input_.Get()), slot.result);
        // Each recorded call ends with a newline, so this accepts exactly one line per slot, with
        // its arguments.
        EXPECT_EQ(ElementCalls().substr(before.size()), slot.elementCall + L"\n");
    }
    // The centre is the site's position plus half its size: 11 + 640 / 2 = 331 and 22 + 480 / 2 =
    // 262.
    EXPECT_EQ(x, 11 + 320);
    EXPECT_EQ(y, 22 + 240);
    EXPECT_EQ(target, nullptr);
}

TEST_F(ControlElementTest, ScriptsReachTheControlThroughItsDispatchTable)
{
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(element_->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(&dispatch)), S_OK);
    const std::pair<const wchar_t*, DISPID> members[] = {
        {L"visible", 100}, {L"disabled", 101}, {L"id", 102},
        {L"type", 103},    {L"width", 104},    {L"height", 105},
        {L"x", 106},       {L"y", 107},        {L"SetOverlayEffectState", 108},
    };
    for (const auto& [name, expected] : members) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
        // Reset for each name, so an id left from the name before cannot pass for an answer.
        DISPID dispId = DISPID_UNKNOWN;
        EXPECT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &dispId), S_OK);
        EXPECT_EQ(dispId, expected) << name;
    }

    GiveSite();
    Variant hidden;
    hidden.vt = VT_BOOL;
    hidden.boolVal = VARIANT_FALSE;
    // A property put through Invoke must name its value argument DISPID_PROPERTYPUT; hence one
    // argument in total and one named.
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS put{&hidden, &putId, 1, 1};
    EXPECT_EQ(dispatch->Invoke(100, IID_NULL, 0, DISPATCH_PROPERTYPUT, &put, nullptr, nullptr, nullptr), S_OK);
    // The same calls as a direct put through slot 7 that hides a visible control. The list was not
    // cleared before, so it also shows that handing over the site recorded nothing.
    std::vector<SiteCall> expected = {{8, {}}, {7, {VARIANT_FALSE}}, {30, {0, 0}}, {40, {3}}};
    EXPECT_EQ(site_->calls, expected);
}

// The plain element lacks the input interface, yet the control interface works on it as on the
// focusable one, and its type name needs no site.
TEST_F(ControlElementTest, APlainElementAnswersNoInput)
{
    ComPtr<IControlElement> plain = plugin_.CreateElement(CLSID_TestPlainControl);
    ASSERT_TRUE(plain);
    ComPtr<IControlInput> input;
    EXPECT_EQ(plain->QueryInterface(IControlInput::Iid, reinterpret_cast<void**>(&input)), E_NOINTERFACE);
    ComPtr<ILumaroControl> control;
    ASSERT_EQ(plain->QueryInterface(ILumaroControl::Iid, reinterpret_cast<void**>(&control)), S_OK);
    std::wstring type;
    EXPECT_EQ(GetBySlot<BSTR>(control.Get(), 12, type), S_OK);
    EXPECT_EQ(type, L"plain");

    // The fixture's element was given no site in this test, so the calls recorded come from the
    // plain one.
    ASSERT_EQ(CallSlot(plain.Get(), 3, static_cast<IControlSite*>(site_.Get())), S_OK);
    EXPECT_EQ(CallSlot(plain.Get(), 11), S_OK) << "Draw";
    EXPECT_EQ(CallSlot(control.Get(), 7, VARIANT_FALSE), S_OK);
    // Only the put appears: Draw reached no site slot.
    std::vector<SiteCall> expected = {{8, {}}, {7, {VARIANT_FALSE}}, {30, {0, 0}}, {40, {3}}};
    EXPECT_EQ(site_->calls, expected);
}
}
