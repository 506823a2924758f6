// The settings object: values by name through its dispatch, the live settings applied
// to the engine, the frame, the player host and the host window (recorded), and the
// Xcard board's VGA modes.
#include "Lumaro/ui/SettingsObject.h"
#include "Lumaro/display/StubFrame.h"
#include "Lumaro/player/PlayerObject.h"
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngineTestHelpers.h"
#include "Lumaro/ui/XcardVGAModes.h"
#include "Lumaro/ui/drawing/TextLayer.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "idl/HostCallbacks.h"
#include "platform/registry/RegistryKey.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "support/MachineValues.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <utility>

namespace settings_object_test {

namespace fs = std::filesystem;

// Drives the settings object as a script would, by member name through IDispatch, and checks what
// lands in the registry, in the process record and in calls to other parts. Recorders for frame,
// player and host window append to one shared log, so the order of calls across them can be
// compared. The fixture rebuilds the engine with a settings factory linked to those recorders; a
// test then writes a value, takes the log and reads the result back. A second fixture starts the
// engine over skin files it writes itself, to follow theme changes.
std::string HexWord(DWORD value)
{
    // The text takes 10 characters and a terminator, so 16 is enough for any DWORD.
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", static_cast<unsigned>(value));
    return text;
}

// The frame as the live settings reach it; every other operation is refused.
class LiveSettingsFrame final : public frame_test::StubFrame {
public:
    explicit LiveSettingsFrame(std::vector<std::string>& log) : log_(log) {}

    HRESULT SetAspectRatio(float aspect) override
    {
        // The float is logged by its bits, so the comparison is exact and free of decimal
        // rounding: 16/9 is 0x3FE38E39 and 4/3 is 0x3FAAAAAB.
        log_.push_back("SetAspectRatio " + HexWord(std::bit_cast<DWORD>(aspect)));
        return S_OK;
    }
    HRESULT SetAntiflickerOverride(DWORD value) override
    {
        log_.push_back("SetAntiflickerOverride " + HexWord(value));
        return S_OK;
    }
    HRESULT UpdateTopmost() override
    {
        log_.push_back("UpdateTopmost");
        return S_OK;
    }

private:
    // Refers to the fixture's list, which must outlive the recorder.
    std::vector<std::string>& log_;
};

// The program's player with the calls of the live settings recorded.
class LiveSettingsPlayer final : public PlayerObject {
public:
    // The overrides below replace the real operations, so the calls are logged without acting on a
    // player.
    explicit LiveSettingsPlayer(std::vector<std::string>& log) : PlayerObject(nullptr), log_(log) {}

    HRESULT SetTvAspect(LONG value) override { return Record("SetTvAspect", value); }
    HRESULT SetFlipVideo(LONG value) override { return Record("SetFlipVideo", value); }
    HRESULT SetXcardSaturation(LONG value) override { return Record("SetXcardSaturation", value); }
    HRESULT SetXcardAudioMode(LONG value) override { return Record("SetXcardAudioMode", value); }
    HRESULT SetOverlayHue(LONG value) override { return Record("SetOverlayHue", value); }
    HRESULT Resume(LONG value) override { return Record("Resume", value); }
    // Takes no value, so only the name is logged.
    HRESULT ApplyXcardOutputMode() override
    {
        log_.push_back("ApplyXcardOutputMode");
        return S_OK;
    }

private:
    HRESULT Record(const std::string& operation, LONG value)
    {
        log_.push_back(operation + " " + std::to_string(value));
        return S_OK;
    }

    std::vector<std::string>& log_;
};

// Stands in for the host window. Each callback logs its bare name and succeeds; StartLearning
// leaves its argument out of the log.
class LiveSettingsHost final : public HostCallbacks {
public:
    explicit LiveSettingsHost(std::vector<std::string>& log) : log_(log) {}

    HRESULT ComPortChanged() override { return Record("ComPortChanged"); }
    HRESULT RemoteChanged() override { return Record("RemoteChanged"); }
    HRESULT ReloadLearnedCodes() override { return Record("ReloadLearnedCodes"); }
    HRESULT StartLearning(IDispatch*) override { return Record("StartLearning"); }
    HRESULT StopLearning() override { return Record("StopLearning"); }

private:
    HRESULT Record(const std::string& operation)
    {
        log_.push_back(operation);
        return S_OK;
    }

    std::vector<std::string>& log_;
};

// Owns the shared log, the three recorders and the settings object under test.
// MakeEngineWithSettings may be called again by a test that needs other links.
class SettingsObjectTest : public osd_test::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // The record is one for the whole process, so it is cleared before the engine is built and
        // again after teardown; otherwise values would leak from one test into the next.
        Settings::MainProcessRecord() = Settings::MainRecord{};
        MakeEngineWithSettings({&recordingFrame, &player, &host});
    }
    void TearDown() override
    {
        // The fixture's reference goes before the base class takes the engine down.
        settings = nullptr;
        EngineTest::TearDown();
        Settings::MainProcessRecord() = Settings::MainRecord{};
    }

    void MakeEngineWithSettings(const SettingsObjectLinks& links)
    {
        // The old settings object, worker threads and engine go in this order before the new
        // engine is made, so two engines never live side by side here.
        settings = nullptr;
        engine->StopWorkerThreads(false);
        engine.reset();
        OsdEngineLinks engineLinks;
        // The engine gets the base fixture's frame. The recording frame goes only to the settings
        // object through its links, so calls the engine makes on its own frame do not reach the
        // log.
        engineLinks.frame = &frame;
        engineLinks.settingsFactory = MakeSettingsObjectFactory(links);
        engine = std::make_unique<OsdEngine>(std::move(engineLinks));
        ASSERT_EQ(engine->GetSettingsObject(&settings), S_OK);
    }

    // Calls the member of that name as a script does; the result comes back in *result.
    HRESULT Call(IDispatch* object, const wchar_t* member, std::vector<Variant> arguments, Variant* result = nullptr)
    {
        // GetIDsOfNames wants a pointer to non-const text, hence the cast.
        LPOLESTR name = const_cast<LPOLESTR>(member);
        DISPID id = 0;
        HRESULT hr = object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
        // An unknown member ends here with the lookup's own code, before anything is invoked.
        if (FAILED(hr))
            return hr;
        // IDispatch takes arguments last first: {"Count", 3} is sent as 3, "Count". The vector is
        // a copy, so the caller's order is untouched.
        std::reverse(arguments.begin(), arguments.end());
        DISPPARAMS parameters{arguments.data(), nullptr, static_cast<UINT>(arguments.size()), 0};
        Variant ignored;
        // Invoke overwrites the result without freeing it. Clearing first lets one Variant serve
        // many calls without leaking its last string or object.
        if (result)
            VariantClear(result);
        // Both flags together let the same helper call methods and read properties such as Count.
        // A result nobody asked for goes to a local Variant, which releases it.
        return object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD | DISPATCH_PROPERTYGET, &parameters,
                              result ? result : &ignored, nullptr, nullptr);
    }
    HRESULT Call(const wchar_t* member, std::vector<Variant> arguments, Variant* result = nullptr)
    {
        return Call(settings.Get(), member, std::move(arguments), result);
    }

    // The user's value of that name as stored: its type and data.
    std::pair<DWORD, std::vector<BYTE>> UserValue(const wchar_t* name)
    {
        // Reads only the user's key, so a machine value of the same name does not show. REG_NONE
        // with no data stands for a missing key or value.
        RegistryKey key;
        DWORD size = 0;
        DWORD type = REG_NONE;
        // This first query passes no buffer and yields only type and size; the second one fetches
        // the data.
        if (RegOpenKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS
            || RegQueryValueExW(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(key.Get(), name, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            return {REG_NONE, {}};
        // The second query reports the size again, and the buffer is trimmed to it.
        data.resize(size);
        return {type, data};
    }
    DWORD UserDword(const wchar_t* name)
    {
        auto [type, data] = UserValue(name);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << WideToUtf8(name);
        DWORD value = 0;
        // Copies no more than is stored and no more than a DWORD holds. A missing value leaves 0,
        // with the type check above already failed.
        std::memcpy(&value, data.data(), std::min(data.size(), sizeof(value)));
        return value;
    }
    // Empties the log while returning it, so the next case starts clean.
    std::vector<std::string> TakeCalls() { return std::exchange(calls, {}); }

    // Must stand before the recorders: members are built in declaration order, and each recorder
    // binds a reference to this list.
    std::vector<std::string> calls;
    LiveSettingsFrame recordingFrame{calls};
    LiveSettingsPlayer player{calls};
    LiveSettingsHost host{calls};
    ComPtr<ILumaroSettings> settings;
};

TEST_F(SettingsObjectTest, ValuesAreWrittenForTheUserAndReadBackByName)
{
    Variant result;
    ASSERT_EQ(Call(L"SetStringValue", {L"Greeting", L"hello"}), S_OK);
    ASSERT_EQ(Call(L"GetStringValue", {L"Greeting", L"none"}, &result), S_OK);
    EXPECT_EQ(BstrView(result.bstrVal), L"hello");
    // Member names are found without regard to case, unlike the names of live settings.
    ASSERT_EQ(Call(L"getstringvalue", {L"Missing", L"none"}, &result), S_OK);
    EXPECT_EQ(BstrView(result.bstrVal), L"none");

    ASSERT_EQ(Call(L"SetLongValue", {L"Count", Variant(LONG{-7})}), S_OK);
    ASSERT_EQ(Call(L"GetLongValue", {L"Count", Variant(LONG{3})}, &result), S_OK);
    EXPECT_EQ(result.lVal, -7);
    // A value of another type reads as the default.
    ASSERT_EQ(Call(L"GetLongValue", {L"Greeting", Variant(LONG{3})}, &result), S_OK);
    EXPECT_EQ(result.lVal, 3);

    // Variant(double) is tagged as a double. A DATE is the same eight bytes, so changing the tag
    // is enough. 45000.25 is exact in binary, so it can be compared for equality after the round
    // trip.
    Variant date(45000.25);
    date.vt = VT_DATE;
    ASSERT_EQ(Call(L"SetDateValue", {L"When", date}), S_OK);
    EXPECT_EQ(UserValue(L"When").first, static_cast<DWORD>(REG_BINARY));
    ASSERT_EQ(Call(L"GetDateValue", {L"When", Variant(1.0)}, &result), S_OK);
    EXPECT_EQ(result.date, 45000.25);
    // "Count" holds a DWORD, not the binary form of a date, so the default comes back.
    ASSERT_EQ(Call(L"GetDateValue", {L"Count", Variant(1.0)}, &result), S_OK);
    EXPECT_EQ(result.date, 1.0);

    // Booleans are stored as 1 or 0; any non-zero value reads as true, a missing one as
    // the default.
    ASSERT_EQ(Call(L"SetBoolValue", {L"Flag", Variant(true)}), S_OK);
    // Stored as 1, although VARIANT_TRUE itself is -1.
    EXPECT_EQ(UserDword(L"Flag"), 1u);
    ASSERT_EQ(Call(L"SetBoolValue", {L"Flag", Variant(false)}), S_OK);
    EXPECT_EQ(UserDword(L"Flag"), 0u);
    ASSERT_EQ(Call(L"SetLongValue", {L"Five", Variant(LONG{5})}), S_OK);
    for (const auto& [name, fallback, expected] :
         {std::tuple<const wchar_t*, bool, VARIANT_BOOL>{L"Five", false, VARIANT_TRUE},
          {L"Flag", true, VARIANT_FALSE},
          {L"Missing", true, VARIANT_TRUE},
          {L"Missing", false, VARIANT_FALSE}}) {
        ASSERT_EQ(Call(L"GetBoolValue", {name, Variant(fallback)}, &result), S_OK);
        EXPECT_EQ(result.vt, VT_BOOL);
        EXPECT_EQ(result.boolVal, expected) << WideToUtf8(name) << " " << fallback;
    }

    // The machine's value serves until the user has one.
    ASSERT_TRUE(test_support::SetMachineString(L"Shared", L"machine"));
    ASSERT_EQ(Call(L"GetStringValue", {L"Shared", L"none"}, &result), S_OK);
    EXPECT_EQ(BstrView(result.bstrVal), L"machine");
    ASSERT_EQ(Call(L"SetStringValue", {L"Shared", L"user"}), S_OK);
    ASSERT_EQ(Call(L"GetStringValue", {L"Shared", L"none"}, &result), S_OK);
    EXPECT_EQ(BstrView(result.bstrVal), L"user");
    // None of these names is a live setting, so nothing reached the frame, the player or the host.
    EXPECT_TRUE(calls.empty());
}

TEST_F(SettingsObjectTest, NamesAndDefaultsAreRequired)
{
    Bstr text;
    LONG number = 0;
    VARIANT_BOOL flag = VARIANT_FALSE;
    DATE date = 0;
    ComPtr<ILumaroPropertyBag> bag;
    // These calls go to the interface itself, so that a null pointer reaches each method as it is.
    // For strings a null default is refused as well as a null name.
    EXPECT_EQ(settings->SetStringValue(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(settings->GetStringValue(nullptr, Bstr(L"x").Get(), &text), E_INVALIDARG);
    EXPECT_EQ(settings->GetStringValue(Bstr(L"x").Get(), nullptr, &text), E_INVALIDARG);
    EXPECT_EQ(settings->SetLongValue(nullptr, 1), E_INVALIDARG);
    EXPECT_EQ(settings->GetLongValue(nullptr, 1, &number), E_INVALIDARG);
    EXPECT_EQ(settings->SetBoolValue(nullptr, VARIANT_TRUE), E_INVALIDARG);
    EXPECT_EQ(settings->GetBoolValue(nullptr, VARIANT_TRUE, &flag), E_INVALIDARG);
    EXPECT_EQ(settings->SetDateValue(nullptr, 1.0), E_INVALIDARG);
    EXPECT_EQ(settings->GetDateValue(nullptr, 1.0, &date), E_INVALIDARG);
    EXPECT_EQ(settings->SetPropertyBag(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(settings->GetPropertyBag(nullptr, &bag), E_INVALIDARG);
    EXPECT_EQ(Call(L"NoSuchMember", {}), DISP_E_UNKNOWNNAME);
}

TEST_F(SettingsObjectTest, LiveSettingsApplyAtOnceAndOnlyWithTheirTypeAndProfile)
{
    // displayProfile counts from 0 while the names count from 1: with 1 current,
    // "Profile2TVAspect" applies and "Profile1TVAspect" does not.
    struct Case {
        const wchar_t* method;
        const wchar_t* name;
        Variant value;
        DWORD displayProfile;
        std::vector<std::string> expected;
    };
    // For TVAspect the frame gets a ratio and the player the raw number: 1 gives 16/9, 0 gives 4/3
    // and 2 gives 0. An unlisted 7 falls back to 4/3 for the frame, yet the player still gets 7.
    // The frame is called before the player.
    const Case cases[] = {
        {L"SetLongValue", L"TVAspect", Variant(LONG{1}), 0, {"SetAspectRatio 0x3FE38E39", "SetTvAspect 1"}},
        {L"SetLongValue", L"TVAspect", Variant(LONG{0}), 0, {"SetAspectRatio 0x3FAAAAAB", "SetTvAspect 0"}},
        {L"SetLongValue", L"TVAspect", Variant(LONG{2}), 0, {"SetAspectRatio 0x00000000", "SetTvAspect 2"}},
        {L"SetLongValue", L"TVAspect", Variant(LONG{7}), 0, {"SetAspectRatio 0x3FAAAAAB", "SetTvAspect 7"}},
        // A profile's name applies only while that profile (counted from 1) is current.
        {L"SetLongValue", L"Profile1TVAspect", Variant(LONG{1}), 0, {"SetAspectRatio 0x3FE38E39", "SetTvAspect 1"}},
        {L"SetLongValue", L"Profile1TVAspect", Variant(LONG{1}), 1, {}},
        {L"SetLongValue", L"Profile2TVAspect", Variant(LONG{1}), 1, {"SetAspectRatio 0x3FE38E39", "SetTvAspect 1"}},
        {L"SetLongValue", L"Profile0TVAspect", Variant(LONG{1}), 0, {}},
        {L"SetLongValue", L"Profile-1TVAspect", Variant(LONG{1}), 0, {}},
        // The wrong type, an unknown name or a name of another letter case apply nothing.
        {L"SetStringValue", L"TVAspect", Variant(L"1"), 0, {}},
        {L"SetBoolValue", L"TVAspect", Variant(true), 0, {}},
        {L"SetLongValue", L"tvaspect", Variant(LONG{1}), 0, {}},
        {L"SetLongValue", L"NoSuchSetting", Variant(LONG{1}), 0, {}},
        {L"SetBoolValue", L"AntiflickerOverride", Variant(true), 0, {"SetAntiflickerOverride 0xFFFFFFFF"}},
        {L"SetBoolValue", L"AlwaysOnTop", Variant(true), 0, {"UpdateTopmost"}},
        {L"SetBoolValue", L"FlipVideo", Variant(true), 0, {"SetFlipVideo -1"}},
        {L"SetLongValue", L"XcardSaturation", Variant(LONG{700}), 0, {"SetXcardSaturation 700"}},
        {L"SetLongValue", L"XcardAudioMode", Variant(LONG{2}), 0, {"SetXcardAudioMode 2"}},
        {L"SetLongValue", L"OverlayHue", Variant(LONG{9}), 0, {"SetOverlayHue 9"}},
        {L"SetBoolValue", L"XcardDefToPAL", Variant(true), 0, {"Resume 1"}},
        {L"SetLongValue", L"XcardVGAMode", Variant(LONG{3}), 0, {"ApplyXcardOutputMode"}},
        // The host window's two take a value of any type.
        {L"SetStringValue", L"Remote", Variant(L"lirc"), 0, {"RemoteChanged"}},
        {L"SetLongValue", L"COMPort", Variant(LONG{2}), 0, {"ComPortChanged"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.method) + " " + WideToUtf8(c.name));
        Settings::MainProcessRecord().displayProfile = c.displayProfile;
        // The call succeeds even where nothing is applied; only the log tells the difference.
        ASSERT_EQ(Call(c.method, {c.name, c.value}), S_OK);
        EXPECT_EQ(TakeCalls(), c.expected);
        // Written whatever happens.
        EXPECT_NE(UserValue(c.name).first, static_cast<DWORD>(REG_NONE));
    }

    // Process values, BOOLs as the sign-extended VARIANT_BOOL.
    const Settings::MainRecord& record = Settings::MainProcessRecord();
    // These three were left by rows of the table, as the record is not cleared between cases.
    EXPECT_EQ(record.alwaysOnTop, 0xFFFFFFFFu);
    EXPECT_EQ(record.xcardDefToPAL, 0xFFFFFFFFu);
    EXPECT_EQ(record.xcardVGAMode, 3u);
    // The VGA mode is also the board's "Current", for the machine.
    RegistryKey board;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, XcardProgressiveKey, 0, KEY_QUERY_VALUE, board.Put()), ERROR_SUCCESS);
    DWORD current = 0;
    DWORD size = sizeof(current);
    // Read from the machine's key, not the user's, where the setting itself is stored.
    ASSERT_EQ(RegQueryValueExW(board.Get(), L"Current", nullptr, nullptr, reinterpret_cast<BYTE*>(&current), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(current, 3u);
    // Pointers to members let one loop tie each name to its field. A negative value is kept by its
    // bits: -10 is stored as 0xFFFFFFF6.
    for (const auto& [name, field, value] :
         {std::tuple{L"OverscanLeft", &Settings::MainRecord::overscanLeft, LONG{12}},
          std::tuple{L"OverscanVideoBottom", &Settings::MainRecord::overscanVideoBottom, LONG{4}},
          std::tuple{L"AspectRatioAdjust", &Settings::MainRecord::aspectRatioAdjust, LONG{-10}},
          std::tuple{L"ScreenSaverTimeoutMinute", &Settings::MainRecord::screenSaverTimeoutMinute, LONG{0}},
          std::tuple{L"AutoZoomLimit", &Settings::MainRecord::autoZoomLimit, LONG{300}}}) {
        ASSERT_EQ(Call(L"SetLongValue", {name, Variant(value)}), S_OK);
        EXPECT_EQ(record.*field, static_cast<DWORD>(value)) << WideToUtf8(name);
    }
    ASSERT_EQ(Call(L"SetBoolValue", {L"UseAmazon", Variant(false)}), S_OK);
    EXPECT_EQ(record.useAmazon, 0u);
    // The table's calls were taken case by case, so an empty log shows that these settings change
    // only the record.
    EXPECT_TRUE(calls.empty());
}

TEST_F(SettingsObjectTest, LiveSettingsChangeTheEngine)
{
    ASSERT_EQ(Call(L"SetLongValue", {L"TextSize", Variant(LONG{5})}), S_OK);
    // A TextSize of 5 comes out as an offset of 3. The string "0" written next has the wrong type
    // and leaves the offset alone.
    EXPECT_EQ(engine->TextSizeOffset(), 3);
    ASSERT_EQ(Call(L"SetStringValue", {L"TextSize", L"0"}), S_OK);
    EXPECT_EQ(engine->TextSizeOffset(), 3);

    ASSERT_EQ(Call(L"SetBoolValue", {L"DisableSound", Variant(true)}), S_OK);
    EXPECT_TRUE(engine->Resources().SoundDisabled());
    // DisableSound takes a boolean, so a LONG of 0 does not switch the sound back on.
    ASSERT_EQ(Call(L"SetLongValue", {L"DisableSound", Variant(LONG{0})}), S_OK);
    EXPECT_TRUE(engine->Resources().SoundDisabled());

    BOOL disabled = FALSE;
    ASSERT_EQ(Call(L"SetBoolValue", {L"DisableAnimation", Variant(true)}), S_OK);
    engine->Draw().IsAnimationDisabled(&disabled);
    EXPECT_TRUE(disabled);
    // Animation is switched both ways, which shows that the setting also undoes itself without a
    // restart.
    ASSERT_EQ(Call(L"SetBoolValue", {L"DisableAnimation", Variant(false)}), S_OK);
    engine->Draw().IsAnimationDisabled(&disabled);
    EXPECT_FALSE(disabled);
}

TEST_F(SettingsObjectTest, ThickTextOutlineReleasesTheTextTexturesOnlyWhenItsTruthChanges)
{
    // Made on the text host of the engine's frame, so a release of the text textures reaches this
    // layer.
    TextLayer layer(engine->Frame().TextHost());
    // The record starts at 0. The first true changes it and releases; the second true changes
    // nothing. The first false releases again and the second does not.
    for (const auto& [value, released, stored] :
         {std::tuple{true, true, 0xFFFFFFFFu}, std::tuple{true, false, 0xFFFFFFFFu}, std::tuple{false, true, 0u},
          std::tuple{false, false, 0u}}) {
        // Set anew in each round, so a layer that is no longer ready was released by this very
        // call.
        layer.SetReady(true);
        ASSERT_EQ(Call(L"SetBoolValue", {L"ThickTextOutline", Variant(value)}), S_OK);
        EXPECT_EQ(layer.Ready(), !released) << value;
        EXPECT_EQ(Settings::MainProcessRecord().thickTextOutline, stored);
    }
}

TEST_F(SettingsObjectTest, WithoutFrameOrPlayerTheProcessValuesAreStillKept)
{
    // Empty links leave the settings object without frame, player or host. The old recorders
    // remain in the fixture but are no longer linked, so the log must stay empty.
    MakeEngineWithSettings({});
    ASSERT_EQ(Call(L"SetLongValue", {L"TVAspect", Variant(LONG{1})}), S_OK);
    ASSERT_EQ(Call(L"SetLongValue", {L"XcardSaturation", Variant(LONG{700})}), S_OK);
    ASSERT_EQ(Call(L"SetBoolValue", {L"AntiflickerOverride", Variant(true)}), S_OK);
    ASSERT_EQ(Call(L"SetBoolValue", {L"FlipVideo", Variant(true)}), S_OK);
    // With no host window to tell, the write still succeeds.
    ASSERT_EQ(Call(L"SetStringValue", {L"Remote", L"1"}), S_OK);
    const Settings::MainRecord& record = Settings::MainProcessRecord();
    EXPECT_EQ(record.tvAspect, tvaWide);
    EXPECT_EQ(record.xcardSaturation, 700u);
    // The boolean is kept sign-extended here as well, though no frame received it.
    EXPECT_EQ(record.antiflickerOverride, 0xFFFFFFFFu);
    EXPECT_EQ(record.flipVideo, 0xFFFFFFFFu);
    EXPECT_TRUE(calls.empty());
}

TEST_F(SettingsObjectTest, ProtectedBagsAreKeptPerUserByName)
{
    ComPtr<ILumaroPropertyBag> bag;
    // Nothing is stored under this name yet, and the call still hands out a bag that can be
    // filled.
    ASSERT_EQ(settings->GetPropertyBag(Bstr(L"Accounts").Get(), &bag), S_OK);
    ASSERT_EQ(bag->AddProperty(Bstr(L"user").Get(), Variant(L"anna")), S_OK);
    // Dispatch carries objects as IDispatch, so the bag is passed through that base interface.
    ASSERT_EQ(Call(L"SetPropertyBag", {L"Accounts", Variant(static_cast<IDispatch*>(bag.Get()))}), S_OK);
    // The whole bag becomes one binary value under its name.
    EXPECT_EQ(UserValue(L"Accounts").first, static_cast<DWORD>(REG_BINARY));

    Variant result;
    ASSERT_EQ(Call(L"GetPropertyBag", {L"Accounts"}, &result), S_OK);
    ComPtr<ILumaroPropertyBag> loaded;
    // The result holds a plain IDispatch; the typed interface is asked for and held by a reference
    // of its own, apart from the one in the Variant.
    ASSERT_EQ(result.pdispVal->QueryInterface(ILumaroPropertyBag::Iid, reinterpret_cast<void**>(&loaded)), S_OK);
    Variant user;
    ASSERT_EQ(loaded->GetPropertyByName(Bstr(L"user").Get(), &user), S_OK);
    EXPECT_EQ(BstrView(user.bstrVal), L"anna");
}

TEST_F(SettingsObjectTest, TheXcardVGAModesListTheBoardsModesCutAtTheirFirstBlank)
{
    // The registry counts bytes and wants the terminator included: "800x600" is stored as 8 wide
    // characters.
    const auto setMode = [](const wchar_t* name, const std::wstring& text) {
        return test_support::SetMachineValue(XcardProgressiveKey, name, REG_SZ,
                                             reinterpret_cast<const BYTE*>(text.c_str()),
                                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    };
    // mode1 is left out and mode3 is a number. Neither ends the listing nor takes a place in it,
    // so mode2 becomes index 1 and the count is 2.
    ASSERT_TRUE(setMode(L"mode0", L"1024x768 60Hz"));
    ASSERT_TRUE(setMode(L"mode2", L"800x600"));
    const DWORD notText = 5;
    ASSERT_TRUE(test_support::SetMachineValue(XcardProgressiveKey, L"mode3", REG_DWORD,
                                              reinterpret_cast<const BYTE*>(&notText), sizeof(notText)));

    Variant result;
    ASSERT_EQ(Call(L"GetXcardVGAModes", {}, &result), S_OK);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    ComPtr<ILumaroXcardVGAModes> modes;
    ASSERT_EQ(result.pdispVal->QueryInterface(ILumaroXcardVGAModes::Iid, reinterpret_cast<void**>(&modes)), S_OK);
    Variant count;
    // Count is read by name, as a script would, while GetMode is called on the interface.
    ASSERT_EQ(Call(modes.Get(), L"Count", {}, &count), S_OK);
    EXPECT_EQ(count.lVal, 2);
    Bstr mode;
    ASSERT_EQ(modes->GetMode(0, &mode), S_OK);
    EXPECT_EQ(mode.view(), L"1024x768");
    ASSERT_EQ(modes->GetMode(1, &mode), S_OK);
    EXPECT_EQ(mode.view(), L"800x600");
    // With two modes the valid indexes are 0 and 1; the first one past the end and a negative one
    // are both refused.
    EXPECT_EQ(modes->GetMode(2, &mode), E_INVALIDARG);
    EXPECT_EQ(modes->GetMode(-1, &mode), E_INVALIDARG);
}

// A started engine over a skin of the test's own: the default theme and "Blue".
class SettingsObjectThemeTest : public SettingsObjectTest {
protected:
    void SetUp() override
    {
        // The base class builds the engine but does not start it with these folders. The script
        // engine, the type library and the skin files must be in place before Start and LoadTheme
        // read the pages.
        SettingsObjectTest::SetUp();
        ASSERT_EQ(RegisterScriptEngine(), S_OK);
        RegisterLumaroUIExtTypeLibrary();
        const char* const root = "<page><layout><group id='root' root='yes'/></layout></page>\n";
        const char* const style = "<style/>\n";
        for (const char* name : {"themes/default/main.page", "themes/default/status.page"})
            Write(name, root);
        // Blue's main page switches to a theme that does not exist on command 7.
        Write("themes/Blue/main.page",
              "<page><layout><group id='root' root='yes'/></layout>"
              "<behavior scriptlang='javascript'>function BluePage(){}\n"
              "BluePage.prototype = new baseClass();\n"
              "BluePage.prototype.OnMessage = function(v){\n"
              "  if (v != 7) return 0;\n"
              "  settings.SetStringValue(\"theme\", \"Missing\");\n"
              "  return 1;\n"
              "};\n"
              "baseClass = BluePage;</behavior></page>\n");
        // Both themes get an empty style sheet beside their pages. Blue has no status page of its
        // own; only the default theme does.
        Write("themes/default/classes.style", style);
        Write("themes/Blue/classes.style", style);
        OsdEngineStartValues values;
        values.programFolder = Utf8ToWide(program.Path());
        values.pluginFolder = Utf8ToWide(plugins.Path());
        values.imageCachePath = Utf8ToWide(program.Path() + "/imagecache.db");
        ASSERT_EQ(engine->Start(values), S_OK);
        ASSERT_EQ(engine->LoadTheme(L"Blue"), S_OK);
    }

    void Write(const std::string& name, const std::string& text)
    {
        const fs::path path = fs::path(program.Path()) / name;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the engine can read it.
        std::ofstream(path) << text;
    }
    std::wstring StoredTheme()
    {
        Variant result;
        // "none" would show that no theme is stored at all, which differs from a stored "default".
        EXPECT_EQ(Call(L"GetStringValue", {L"theme", L"none"}, &result), S_OK);
        return std::wstring(BstrView(result.bstrVal));
    }

    test_support::TemporaryFolder program;
    test_support::TemporaryFolder plugins;
};

TEST_F(SettingsObjectThemeTest, AThemeThatCannotLoadGivesWayToDefaultForThisRunAndTheNext)
{
    // Choosing a theme that cannot load is no error for the caller. The engine falls back to
    // "default", and that name replaces "Missing" in the store, so the next start does not try the
    // bad theme again.
    ASSERT_EQ(Call(L"SetStringValue", {L"theme", L"Missing"}), S_OK);
    EXPECT_EQ(engine->ThemeName(), L"default");
    EXPECT_EQ(StoredTheme(), L"default");
    EXPECT_EQ(CurrentPage(), "main.page");

    // The fallback is not final: a theme that exists can be chosen right after it and is stored
    // under its own name.
    ASSERT_EQ(Call(L"SetStringValue", {L"theme", L"Blue"}), S_OK);
    EXPECT_EQ(engine->ThemeName(), L"Blue");
    EXPECT_EQ(StoredTheme(), L"Blue");
}

TEST_F(SettingsObjectThemeTest, APageScriptChoosingAMissingThemeThroughTheSettingsItemGetsDefault)
{
    // The OSD is shown first, so that there is a page on screen for the command.
    ASSERT_EQ(engine->ShowOSD(VARIANT_TRUE), S_OK);
    LONG handled = 0;
    LONG change = 0;
    // Blue's handler writes the missing theme while its own script is still running, so the theme
    // gives way beneath the page that asked for it. Its return value of 1 must still arrive as
    // handled.
    ASSERT_EQ(engine->Input().OnCommand(7, &handled, &change), S_OK);
    EXPECT_EQ(handled, 1);
    EXPECT_EQ(engine->ThemeName(), L"default");
    EXPECT_EQ(StoredTheme(), L"default");
    EXPECT_EQ(CurrentPage(), "main.page");
}

} // namespace settings_object_test
