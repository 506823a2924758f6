// The module and its extension: controls made by type name, the extension alone and
// aggregated, the lock count behind DllCanUnloadNow, and the built module loaded as the
// host loads it, its type library given to a script engine.
#include "Lumaro/ui/plugins/PluginModule.h"
#include "LumaroControls/ControlExtension.h"
#include "LumaroControls/ControlFactory.h"
#include "LumaroControls/ControlsTestHelpers.h"
#include "LumaroControls/ModuleExports.h"
#include "platform/script/ScriptTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

using controls_test::Face;

// The names stand in the order of the factory table, which the first test compares row by row; a
// new control needs its name here at the same place.
const wchar_t* const kTypeNames[] = {
    L"button",    L"sbutton",  L"rating",  L"vslider", L"slider", L"scale",     L"progress", L"text",      L"image",
    L"imagerect", L"keyboard", L"editbox", L"menu",    L"list",   L"thumbnail", L"selector", L"imagetext",
};

// An outer object that aggregates the extension and counts its own references.
class Aggregate final : public IUnknown {
public:
    // Answers only IUnknown itself, as an aggregate must have one identity, and hands every other
    // request to the inner object while counting it. The returned pointer carries a reference, as
    // COM requires.
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IUnknown::Iid) {
            *object = this;
            AddRef();
            return S_OK;
        }
        ++forwarded;
        return inner->QueryInterface(riid, object);
    }
    ULONG AddRef() override { return ++count; }
    // Only counts and never deletes: the object lives on the test's stack, and the test itself
    // brings the count back to 1.
    ULONG Release() override { return --count; }

    std::atomic<ULONG> count{1};
    int forwarded = 0;
    // The inner object's own unknown, which does not delegate to the outer. It is the pointer that
    // keeps the inner object alive.
    ComPtr<IUnknown> inner;
};

HRESULT CreateWith(IControlExtension* extension, const wchar_t* name, const wchar_t* nameSpace, IControlElement** out)
{
    // The two strings must live until the call returns. A null argument is passed on as a null
    // pointer and not as an empty string, so both cases can be tested apart.
    Bstr nameText(name ? name : L"");
    Bstr spaceText(nameSpace ? nameSpace : L"");
    return extension->CreateControl(name ? nameText.Get() : nullptr, nameSpace ? spaceText.Get() : nullptr, out);
}

// Stands for a creator that succeeds with a code other than S_OK. Detach hands its reference to
// the caller.
HRESULT SucceedsWithFalse(IControlElement** out)
{
    ComPtr<IControlElement> control = controls_test::CreateControl(L"button");
    *out = control.Detach();
    return S_FALSE;
}

HRESULT FailsOutOfMemory(IControlElement**)
{
    return E_OUTOFMEMORY;
}

} // namespace

TEST(ControlModuleTest, TheTableCreatesEachClassByItsExactName)
{
    // An assertion that ends the test, because the loop below indexes kTypeNames by the factory's
    // row and would run past its end if the sizes differed.
    ASSERT_EQ(ControlFactory().size(), std::size(kTypeNames));
    for (std::size_t row = 0; row < ControlFactory().size(); ++row)
        EXPECT_STREQ(ControlFactory()[row].typeName, kTypeNames[row]) << row;

    for (const wchar_t* name : kTypeNames) {
        IControlElement* control = nullptr;
        const HRESULT hr = CreateControlByName(name, kControlsNamespace, &control);
        ASSERT_EQ(hr, S_OK) << testing::PrintToString(std::wstring(name));
        ComPtr<IControlElement> created;
        // Attach takes over the reference the creation returned without adding one, so the control
        // is released at the end of each round.
        created.Attach(control);
        ComPtr<ILumaroControl> script = Face<ILumaroControl>(control);
        ASSERT_TRUE(script);
        BSTR type = nullptr;
        EXPECT_EQ(script->get_type(&type), S_OK) << "type works without a site";
        EXPECT_STREQ(type, name);
        SysFreeString(type);
        // A control that has no site yet must refuse whatever depends on one with E_UNEXPECTED
        // instead of using a null site; only Draw answers E_FAIL.
        LONG width = 0;
        EXPECT_EQ(script->get_width(&width), E_UNEXPECTED);
        BSTR id = nullptr;
        EXPECT_EQ(script->get_id(&id), E_UNEXPECTED);
        EXPECT_EQ(script->put_visible(VARIANT_TRUE), E_UNEXPECTED);
        EXPECT_EQ(script->SetOverlayEffectState(VARIANT_TRUE), E_UNEXPECTED);
        EXPECT_EQ(control->Draw(), E_FAIL);
    }
    EXPECT_TRUE(Face<IControlValue>(controls_test::CreateControl(L"sbutton").Get()));
    EXPECT_FALSE(Face<IControlValue>(controls_test::CreateControl(L"button").Get())) << "sbutton is not a button";

    // Name and namespace both have to match exactly: a capital letter, a trailing blank, a
    // different namespace or a null is refused, each with the same E_FAIL.
    const struct {
        const wchar_t* name;
        const wchar_t* nameSpace;
    } refused[] = {
        {L"Button", kControlsNamespace}, {L"button ", kControlsNamespace},
        {L"button", kEffectsNamespace},  {L"button", L"urn:schemas-kelo-com:ui:Controls"},
        {nullptr, kControlsNamespace},   {L"button", nullptr},
        {L"fade", kControlsNamespace},
    };
    // A marker that is never dereferenced. Finding it unchanged proves that a refused creation
    // does not write to the output, not even a null.
    IControlElement* const untouched = reinterpret_cast<IControlElement*>(0x1234);
    for (const auto& refusal : refused) {
        IControlElement* control = untouched;
        EXPECT_EQ(CreateControlByName(refusal.name, refusal.nameSpace, &control), E_FAIL);
        EXPECT_EQ(control, untouched);
    }
}

TEST(ControlModuleTest, ACreatorsSuccessIsSOkAndItsFailureUnchanged)
{
    // A table of its own lets the test choose the creators' results. S_FALSE has to come out as
    // S_OK with the control delivered, and E_OUTOFMEMORY must not be turned into the E_FAIL of an
    // unknown name.
    const ControlFactoryEntry table[] = {{L"odd", SucceedsWithFalse}, {L"full", FailsOutOfMemory}};
    ComPtr<IControlElement> control;
    EXPECT_EQ(CreateControlFromTable(table, L"odd", kControlsNamespace, &control), S_OK);
    EXPECT_TRUE(control);
    IControlElement* untouched = nullptr;
    EXPECT_EQ(CreateControlFromTable(table, L"full", kControlsNamespace, &untouched), E_OUTOFMEMORY);
    EXPECT_EQ(untouched, nullptr);
}

TEST(ControlModuleTest, TheExtensionAloneAndAggregated)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_ControlExtension, IClassFactory::Iid, reinterpret_cast<void**>(&factory)), S_OK);
    ComPtr<IControlExtension> extension;
    ASSERT_EQ(factory->CreateInstance(nullptr, IControlExtension::Iid, reinterpret_cast<void**>(&extension)), S_OK);
    GUID library{};
    // Start as values other than the expected 1 and 0, so an answer that was never written shows
    // up.
    LONG major = 7, minor = 7;
    EXPECT_EQ(extension->GetTypeLibInfo(&library, &major, &minor), S_OK);
    EXPECT_EQ(library, MakeGuid("05004CBE-BF47-476B-889E-D536C3C6EB72"));
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    ComPtr<IControlElement> control;
    EXPECT_EQ(CreateWith(extension.Get(), L"rating", kControlsNamespace, &control), S_OK);
    EXPECT_EQ(CreateWith(extension.Get(), L"rating", kEffectsNamespace, &control), E_FAIL);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(extension->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);

    Aggregate outer;
    // COM lets an aggregated object be created only through IUnknown, since the outer object needs
    // the inner's own unknown first. Asking for another interface together with an outer is
    // refused.
    ComPtr<IUnknown> refused;
    EXPECT_EQ(factory->CreateInstance(&outer, IControlExtension::Iid, reinterpret_cast<void**>(&refused)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(factory->CreateInstance(&outer, IUnknown::Iid, reinterpret_cast<void**>(&outer.inner)), S_OK);
    ComPtr<IControlExtension> inner;
    // Asked of the inner unknown directly, so this request does not count as forwarded, yet the
    // reference it returns is counted on the outer.
    ASSERT_EQ(outer.inner->QueryInterface(IControlExtension::Iid, reinterpret_cast<void**>(&inner)), S_OK);
    ComPtr<IUnknown> innerIdentity;
    ASSERT_EQ(outer.inner->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(&innerIdentity)), S_OK);
    EXPECT_EQ(innerIdentity.Get(), outer.inner.Get()) << "the inner unknown answers itself";
    innerIdentity = nullptr;
    EXPECT_EQ(outer.inner->QueryInterface(IDispatch::Iid, reinterpret_cast<void**>(&dispatch)), E_NOINTERFACE);

    // IControlExtension's IUnknown is the outer object's.
    const ULONG before = outer.count;
    EXPECT_EQ(inner->AddRef(), before + 1);
    EXPECT_EQ(inner->Release(), before);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(inner->QueryInterface(IUnknown::Iid, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(&outer));
    // Detach lets the pointer go without a release, and the outer's count is then lowered by hand.
    // The same pair follows for each pointer below, which keeps every step of the count visible.
    identity.Detach();
    outer.Release();
    ComPtr<IControlExtension> again;
    EXPECT_EQ(inner->QueryInterface(IControlExtension::Iid, reinterpret_cast<void**>(&again)), S_OK);
    // The request for IUnknown was answered by the outer itself; only the one for
    // IControlExtension travelled on to the inner object.
    EXPECT_EQ(outer.forwarded, 1);
    again.Detach();
    outer.Release();
    inner.Detach();
    outer.Release();
    // The count began at 1, and inner, identity and again each added one and gave it back, so any
    // other number means an unbalanced reference.
    EXPECT_EQ(outer.count, 1u);
    EXPECT_EQ(CreateWith(extension.Get(), L"button", kControlsNamespace, &control), S_OK);
    // Gives up the reference that owns the inner extension while the outer object still exists;
    // the outer's count has no part in this.
    outer.inner = nullptr;
}

TEST(ControlModuleTest, CanUnloadOnlyWhenNoObjectOrLockRemains)
{
    // Holds only if the tests that ran before in this process have released their extensions and
    // locks, so a leak elsewhere shows up here.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_ControlExtension, IClassFactory::Iid, reinterpret_cast<void**>(&factory)), S_OK);
    ComPtr<IControlExtension> extension;
    ASSERT_EQ(factory->CreateInstance(nullptr, IControlExtension::Iid, reinterpret_cast<void**>(&extension)), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    extension = nullptr;
    // The factory is still held at this point and must not keep the module loaded by itself; only
    // a living extension or a server lock does.
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    // A class that this module does not serve is refused, and the output stays null.
    IUnknown* other = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_EffectExtension, IClassFactory::Iid, reinterpret_cast<void**>(&other)),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST(ControlModuleTest, TheLoadedModuleGivesScriptsItsConstants)
{
    // The path is widened one character at a time, so it has to be plain ASCII.
    std::string narrow = LUMARO_CONTROLS_MODULE;
    ComPtr<IControlExtension> extension;
    void* module = nullptr;
    ASSERT_EQ(CreateObjectFromDll(std::wstring(narrow.begin(), narrow.end()), CLSID_ControlExtension,
                                  IControlExtension::Iid, reinterpret_cast<void**>(&extension), &module),
              S_OK);
    // Comes before AddTypeLib below, which is given only the library's id and version and has to
    // find the library by them.
    RegisterModuleTypeLibrary(module);
    GUID library{};
    LONG major = 0, minor = 0;
    ASSERT_EQ(extension->GetTypeLibInfo(&library, &major, &minor), S_OK);
    // The module finds the layout installed beside it: the keypad works on a fresh install.
    ComPtr<IControlElement> control;
    ASSERT_EQ(CreateWith(extension.Get(), L"keyboard", kControlsNamespace, &control), S_OK);
    ComPtr<ILumaroKeyboard> keyboard = Face<ILumaroKeyboard>(control.Get());
    Bstr seven(L"7");
    BSTR old = nullptr;
    // On a phone keypad 7 carries p, q, r and s, so the fourth press in a row arrives at s. Each
    // press hands back a string that the caller must free.
    for (int press = 0; press < 4; ++press) {
        keyboard->PressButton(seven.Get(), &old);
        SysFreeString(old);
    }
    BSTR key = nullptr;
    EXPECT_EQ(keyboard->GetKey(&key), S_OK);
    EXPECT_STREQ(key, L"s");
    SysFreeString(key);
    keyboard = nullptr;
    control = nullptr;

    ScriptFixture script;
    // The type library is added before the script is parsed and started, so that its constants
    // exist as global names when Check runs.
    ASSERT_EQ(script.engine->AddTypeLib(library, static_cast<WORD>(major), static_cast<WORD>(minor), 0), S_OK);
    // The constants come from several enumerations of the library; a single wrong value makes the
    // whole expression false.
    ASSERT_EQ(script.Parse(L"function Check() { return CTRLN_RatingChange == 5 && mdirRight == 4 && "
                           L"CTRLN_MenuCustomize == 11 && lsfRating == 6 && liiShowOverlay3 == 3; }"),
              S_OK);
    ASSERT_EQ(script.Start(), S_OK);
    Variant result;
    ASSERT_EQ(script.CallGlobal(L"Check", {}, &result), S_OK);
    EXPECT_EQ(result.vt, VT_BOOL);
    EXPECT_EQ(result.boolVal, VARIANT_TRUE);
}

TEST(ControlModuleTest, ControlInterfacesAnswerScriptsByTheirFixedDispatchIds)
{
    // An id belongs to its table and not to the name: GetItemData is 1009 for the list and 1007
    // for the thumbnail. The lower-case setcolumntext must be found too, and type shows that the
    // button's table also answers for the members all controls share.
    const struct {
        std::span<const DispatchEntry> table;
        const wchar_t* name;
        DISPID dispId;
        UINT parameters;
    } cases[] = {
        {LumaroListDispatch, L"GetItemData", 1009, 1},           {LumaroListDispatch, L"setcolumntext", 1008, 3},
        {LumaroList2Dispatch, L"SetGroupingProperties", 907, 1}, {LumaroList2Dispatch, L"BindColumn", 900, 4},
        {LumaroThumbnailDispatch, L"GetItemData", 1007, 1},      {LumaroSliderDispatch, L"SetTickValue", 1009, 2},
        {LumaroProgressDispatch, L"SetCurrent", 1001, 2},        {LumaroTextDispatch, L"ReplaceText", 1003, 2},
        {LumaroEPGDispatch, L"SetSelectState", 1004, 4},         {LumaroButtonDispatch, L"type", 103, 0},
    };
    for (const auto& test : cases) {
        LPOLESTR names[] = {const_cast<LPOLESTR>(test.name)};
        // Set to the unknown id first, so a lookup that wrote nothing cannot pass for a hit.
        DISPID dispId = DISPID_UNKNOWN;
        ASSERT_EQ(DispatchGetIDsOfNames(test.table, IID_NULL, names, 1, &dispId), S_OK) << test.dispId;
        EXPECT_EQ(dispId, test.dispId);
        WORD kinds = 0;
        UINT parameters = 99, optional = 99;
        // Looked up by the id just found, which ties name, id and parameter count to the same
        // entry. The 99 set before matches no row, so a count left unwritten would fail.
        ASSERT_EQ(DispatchGetMemberInfo(test.table, dispId, &kinds, &parameters, &optional), S_OK);
        EXPECT_EQ(parameters, test.parameters) << test.dispId;
    }
}
