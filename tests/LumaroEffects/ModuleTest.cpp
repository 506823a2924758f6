// The module and its extension: effects made by name, the lock count behind
// DllCanUnloadNow, and the built module loaded as the host loads it.
#include "LumaroEffects/EffectExtension.h"
#include "LumaroEffects/EffectTestHelpers.h"
#include "LumaroEffects/ModuleExports.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <set>

namespace {

struct Creation {
    const wchar_t* name;
    std::vector<std::wstring> parameters;
};

const Creation kCreations[] = {
    {L"fade", {L"duration", L"start-alpha", L"stop-alpha", L"control1", L"control2", L"repeat", L"only3d"}},
    {L"blackwhite", {L"duration", L"start-alpha", L"stop-alpha", L"control1", L"control2", L"repeat", L"only3d"}},
    {L"brightness", {L"duration", L"start-bright", L"stop-bright", L"control1", L"control2", L"repeat", L"only3d"}},
    {L"zoom",
     {L"duration", L"xstart", L"xstop", L"ystart", L"ystop", L"forward", L"control1", L"control2", L"repeat",
      L"only3d"}},
    {L"flip",
     {L"duration", L"start-angle", L"stop-angle", L"control1", L"control2", L"point", L"axis", L"relative", L"xref",
      L"yref", L"repeat", L"centered", L"only3d"}},
    {L"cascade", {L"totaltime", L"effect", L"forward", L"firstitemlast", L"only3d"}},
    {L"move",
     {L"duration", L"pos-start", L"refposid-start", L"refpos-start", L"pos-stop", L"refposid-stop", L"refpos-stop",
      L"z-start", L"z-stop", L"control1", L"control2", L"repeat", L"only3d"}},
    {L"scroll", {L"duration", L"control1", L"control2", L"unit"}},
    {L"crossfade", {L"duration", L"start-alpha", L"stop-alpha", L"control1", L"control2", L"repeat", L"only3d"}},
    {L"forever", {}},
    {L"highlight", {L"duration", L"pause", L"image", L"control1", L"control2", L"only3d"}},
    {L"motion",
     {L"duration", L"pos-start", L"pos-stop", L"xexpand", L"yexpand", L"expandduration", L"control1", L"control2",
      L"repeat", L"forward", L"only3d"}},
};

HRESULT Create(IEffectExtension* extension, const wchar_t* name, const wchar_t* nameSpace, IUnknown* host,
               IEffect** effect)
{
    BSTR nameText = name ? SysAllocString(name) : nullptr;
    BSTR spaceText = nameSpace ? SysAllocString(nameSpace) : nullptr;
    HRESULT hr = extension->CreateEffect(nameText, spaceText, host, effect);
    SysFreeString(nameText);
    SysFreeString(spaceText);
    return hr;
}

// Checks the extension serves every name with its class's table and refuses the rest.
void CheckCreation(IEffectExtension* extension)
{
    ComPtr<TestEffectHost> host = MakeComObject<TestEffectHost>();
    for (const Creation& creation : kCreations) {
        ComPtr<IEffect> effect;
        ASSERT_EQ(Create(extension, creation.name, kEffectsNamespace, host->Identity(), &effect), S_OK);
        ASSERT_TRUE(effect);
        EXPECT_EQ(ParameterNames(effect.Get(), host.Get()), creation.parameters)
            << testing::PrintToString(std::wstring(creation.name));
    }
    const struct {
        const wchar_t* name;
        const wchar_t* nameSpace;
    } refused[] = {
        {L"Fade", kEffectsNamespace},
        {L"fade", L"urn:schemas-kelo-com:ui:effects "},
        {L"fade", L"urn:schemas-kelo-com:ui:controls"},
        {nullptr, kEffectsNamespace},
        {L"fade", nullptr},
        {L"sparkle", kEffectsNamespace},
    };
    for (const auto& refusal : refused) {
        IEffect* effect = nullptr;
        EXPECT_EQ(Create(extension, refusal.name, refusal.nameSpace, host->Identity(), &effect), E_FAIL);
        EXPECT_EQ(effect, nullptr);
    }
    EXPECT_EQ(Create(extension, L"fade", kEffectsNamespace, host->Identity(), nullptr), E_POINTER);
}

} // namespace

TEST(EffectModuleTest, CreatesEveryEffectByNameAndRefusesOthers)
{
    ComPtr<EffectExtension> extension = MakeComObject<EffectExtension>();
    CheckCreation(extension.Get());
}

TEST(EffectModuleTest, EffectsMadeWithoutHostRefuseOnlyParameterLoading)
{
    ComPtr<EffectExtension> extension = MakeComObject<EffectExtension>();
    for (const Creation& creation : kCreations) {
        ComPtr<IEffect> effect;
        ASSERT_EQ(Create(extension.Get(), creation.name, kEffectsNamespace, nullptr, &effect), S_OK);
        EXPECT_EQ(effect->LoadParameters(nullptr, nullptr, nullptr), static_cast<HRESULT>(0x8000FFFF));
        EXPECT_EQ(effect->Start(-1), S_OK);
        float matrix[16] = {};
        float alpha = 0.5f;
        LONG running = 7;
        EXPECT_EQ(effect->ApplyTransform(matrix), S_OK);
        EXPECT_EQ(effect->ApplyAlpha(nullptr, nullptr, nullptr, &alpha), S_OK);
        EXPECT_EQ(alpha, 0.5f);
        EXPECT_EQ(effect->IsRunning(&running), S_OK);
        EXPECT_EQ(effect->Stop(), S_OK);
    }
}

TEST(EffectModuleTest, CanUnloadOnlyWhenNoObjectOrLockRemains)
{
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(DllGetClassObject(CLSID_EffectExtension, IClassFactory::Iid, reinterpret_cast<void**>(&factory)), S_OK);
    ComPtr<IEffectExtension> extension;
    ASSERT_EQ(factory->CreateInstance(nullptr, IEffectExtension::Iid, reinterpret_cast<void**>(&extension)), S_OK);
    ComPtr<IEffect> effect;
    ASSERT_EQ(Create(extension.Get(), L"fade", kEffectsNamespace, nullptr, &effect), S_OK);
    extension = nullptr;
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    ComPtr<IEffect> clone;
    ASSERT_EQ(effect->Clone(&clone), S_OK);
    effect = nullptr;
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    clone = nullptr;
    EXPECT_EQ(DllCanUnloadNow(), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(DllCanUnloadNow(), S_OK);

    IUnknown* other = nullptr;
    EXPECT_EQ(DllGetClassObject(CLSID_ControlExtension, IClassFactory::Iid, reinterpret_cast<void**>(&other)),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(DllRegisterServer(), S_OK);
    EXPECT_EQ(DllUnregisterServer(), S_OK);
}

TEST(EffectModuleTest, ModuleLoadsAsThePluginLoaderLoadsIt)
{
    void* module = dlopen(LUMARO_EFFECTS_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto getClassObject = reinterpret_cast<LPFNGETCLASSOBJECT>(dlsym(module, "DllGetClassObject"));
    auto canUnloadNow = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllCanUnloadNow"));
    auto registerServer = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
    ASSERT_TRUE(getClassObject && canUnloadNow && registerServer && dlsym(module, "DllUnregisterServer"));
    {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(CLSID_EffectExtension, IClassFactory::Iid, reinterpret_cast<void**>(&factory)), S_OK);
        ComPtr<IEffectExtension> extension;
        ASSERT_EQ(factory->CreateInstance(nullptr, IEffectExtension::Iid, reinterpret_cast<void**>(&extension)), S_OK);
        CheckCreation(extension.Get());
        // The module keeps a count of its own, apart from this program's copy.
        EXPECT_EQ(canUnloadNow(), S_FALSE);
        EXPECT_EQ(DllCanUnloadNow(), S_OK);
        EXPECT_EQ(registerServer(), S_OK);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
    dlclose(module);
}

TEST(EffectModuleTest, ModuleExportsOnlyItsFourEntryPoints)
{
    const std::string command = std::string("nm -D --defined-only ") + LUMARO_EFFECTS_MODULE;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[512];
    while (fgets(line, sizeof(line), pipe)) {
        char type[8] = {}, name[400] = {};
        if (std::sscanf(line, "%*s %7s %399s", type, name) == 2)
            exported.insert(name);
    }
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(
        exported,
        (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"}));
}
