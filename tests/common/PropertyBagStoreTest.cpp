/*
 * Tests how property bags are saved to the registry and loaded again, both through
 * PropertyBagStore, which seals per-user values, and through GlobalPersist, which finds bags by
 * name. Helpers read and write the raw values next to the store, so a test can inspect what was
 * saved or plant something else. Describe turns a loaded bag into a short text, so name and
 * content are compared in one step.
 */
#include "common/PropertyBagStore.h"
#include "common/GlobalPersist.h"
#include "common/PropertyBag.h"

#include "platform/com/Bstr.h"
#include "platform/com/MemoryStream.h"
#include "platform/crypto/DataProtection.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/ShellRegistry.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kBagKey = L"Software\\Kelo\\Lumaro\\4.0\\Test";
constexpr const wchar_t* kPersistKey = L"Software\\Kelo\\Lumaro\\4.0\\GlobalPersist";

// Asks for the size first and then for the data. A missing key, a missing value and an empty value
// all give an empty vector.
std::vector<BYTE> StoredValue(HKEY root, const wchar_t* key, const wchar_t* name)
{
    RegistryKey opened;
    if (RegOpenKeyExW(root, key, 0, KEY_READ, opened.Put()) != ERROR_SUCCESS)
        return {};
    DWORD size = 0;
    if (RegQueryValueExW(opened.Get(), name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::vector<BYTE> data(size);
    RegQueryValueExW(opened.Get(), name, nullptr, nullptr, data.data(), &size);
    return data;
}

// A failed assertion here leaves this helper only; the calling test goes on.
void StoreUserValue(const wchar_t* key, const wchar_t* name, DWORD type, const std::vector<BYTE>& data)
{
    ASSERT_EQ(SHRegSetUSValueW(key, name, type, data.data(), static_cast<DWORD>(data.size()), SHREGSET_FORCE_HKCU),
              ERROR_SUCCESS);
}

// The bag with one entry "Text" holding text.
ComPtr<ILumaroPropertyBag> TextBag(const wchar_t* text)
{
    ComPtr<ILumaroPropertyBag> bag;
    EXPECT_EQ(PropertyBag::CreateInstance(&bag), S_OK);
    EXPECT_EQ(bag->AddProperty(Bstr(L"Text").Get(), Variant(text)), S_OK);
    return bag;
}

// "Name: text" of a bag with at most one entry, or "Name: -" when it has none.
std::wstring Describe(ILumaroPropertyBag* bag)
{
    if (!bag)
        return L"no bag";
    // The cast is unchecked, so the bag must really be a PropertyBag.
    std::wstring description = static_cast<PropertyBag*>(bag)->Name() + L": ";
    Variant value;
    LONG count = 0;
    bag->Count(&count);
    if (count == 0)
        return description + L"-";
    bag->GetProperty(0, &value);
    return description + (value.vt == VT_BSTR ? std::wstring(BstrView(value.bstrVal)) : L"?");
}

// A load that fails still yields a bag, without name or entries, which reads ": -"; a successful
// one carries the value's name.
std::wstring LoadedUserBag(const wchar_t* name)
{
    ComPtr<ILumaroPropertyBag> bag;
    PropertyBagStore::LoadProtected(kBagKey, name, true, &bag);
    return Describe(bag.Get());
}

class PropertyBagStoreTest : public ::testing::Test {
protected:
    // Made anew for every test, since GoogleTest builds a fixture object for each one.
    folder_test::IsolatedFolders folders;
};

TEST_F(PropertyBagStoreTest, PerUserValuesLoadOnlyAsTheyWereSaved)
{
    PropertyBagStore::SaveProtected(kBagKey, L"State", true, TextBag(L"secret words").Get());
    const std::vector<BYTE> stored = StoredValue(HKEY_CURRENT_USER, kBagKey, L"State");
    ASSERT_FALSE(stored.empty());
    // The first three letters as two-byte characters; finding them in the stored value would mean
    // it was saved unsealed.
    const std::vector<BYTE> plainText{'s', 0, 'e', 0, 'c', 0};
    EXPECT_EQ(std::search(stored.begin(), stored.end(), plainText.begin(), plainText.end()), stored.end());
    EXPECT_EQ(LoadedUserBag(L"State"), L"State: secret words");

    struct Case {
        const char* what;
        std::function<void()> arrange;
        const wchar_t* name;
        const wchar_t* expected;
    };
    // The order matters: the last case replaces the user key, after which nothing sealed before
    // can be opened. The copy fails because a value is sealed together with its name, so the bytes
    // of "State" do not open as "Copy".
    const Case cases[] = {
        {"no value", [] {}, L"Missing", L": -"},
        {"the value copied under another name", [&stored] { StoreUserValue(kBagKey, L"Copy", REG_BINARY, stored); },
         L"Copy", L": -"},
        {"bytes that were never sealed",
         [] {
             StoreUserValue(kBagKey, L"Junk", REG_BINARY, {1, 2, 3});
         },
         L"Junk", L": -"},
        {"a sealed stream cut short",
         [] {
             // Sealed correctly under its own name, so it does open; the entry read before the
             // data runs out is kept.
             const std::vector<BYTE> cut{2, 0, 0, 0, 1, 0, 0, 0, 'T', 0, 8, 0, 0, 0, 1, 0, 0, 0, 'x', 0};
             std::vector<BYTE> sealed;
             ASSERT_TRUE(CryptProtectData(cut, L"Cut", CRYPTPROTECT_UI_FORBIDDEN, sealed));
             StoreUserValue(kBagKey, L"Cut", REG_BINARY, sealed);
         },
         L"Cut", L"Cut: x"},
        {"a value sealed with another user key",
         [this] {
             // "State" loaded well before the cases; with this key in place the same bytes give an
             // empty bag.
             std::vector<unsigned char> otherKey(32, 9);
             test_support::WriteBytes(folders.ConfigFolder() + "UserDataKey.bin", otherKey);
         },
         L"State", L": -"},
    };
    for (const Case& c : cases) {
        c.arrange();
        EXPECT_EQ(LoadedUserBag(c.name), c.expected) << c.what;
    }
}

TEST_F(PropertyBagStoreTest, MachineWideSaveWithoutTheComponentKeepsTheOldValue)
{
    // No class factory is registered in this program, so the component cannot be made.
    ASSERT_EQ(SHRegSetUSValueW(kBagKey, L"Shared", REG_BINARY, "old", 3, SHREGSET_FORCE_HKLM), ERROR_SUCCESS);
    // The save reports nothing to the test, so the stored bytes are compared instead.
    PropertyBagStore::SaveProtected(kBagKey, L"Shared", false, TextBag(L"new").Get());
    EXPECT_EQ(StoredValue(HKEY_LOCAL_MACHINE, kBagKey, L"Shared"), (std::vector<BYTE>{'o', 'l', 'd'}));
    ComPtr<ILumaroPropertyBag> bag;
    // The old bytes cannot be loaded either and end in the same empty bag as a missing value.
    PropertyBagStore::LoadProtected(kBagKey, L"Shared", false, &bag);
    EXPECT_EQ(Describe(bag.Get()), L": -");
}

TEST_F(PropertyBagStoreTest, GlobalBagsAreSavedByNameAndAllFoundAgain)
{
    TextBag(L"unnamed")->Save();
    RegistryKey persist;
    // Even the key must be absent, which shows that the unnamed save wrote nothing at all.
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kPersistKey, 0, KEY_READ, persist.Put()), ERROR_SUCCESS)
        << "a bag without a name is not saved";

    for (const wchar_t* name : {L"Scores", L"Player"}) {
        ComPtr<ILumaroPropertyBag> named;
        ComPtr<IStream> empty;
        ASSERT_EQ(MemoryStream::Create(std::span<const BYTE>(std::vector<BYTE>{0, 0, 0, 0}), &empty), S_OK);
        // Loading from a stream is what gives a bag its name here, so an empty stream serves to
        // make a named bag without entries.
        ASSERT_EQ(PropertyBag::LoadFromStream(empty.Get(), name, &named), S_OK);
        named->AddProperty(Bstr(L"Text").Get(), Variant(name));
        EXPECT_EQ(named->Save(), S_OK);
    }
    // A number among the saved bags, which LoadAll must pass over.
    StoreUserValue(kPersistKey, L"Number", REG_DWORD, {1, 0, 0, 0});

    ComPtr<ILumaroPropertyBag> loaded;
    GlobalPersist::Load(L"Scores", &loaded);
    EXPECT_EQ(Describe(loaded.Get()), L"Scores: Scores");
    std::vector<std::wstring> all;
    for (const auto& [name, bag] : GlobalPersist::LoadAll())
        all.push_back(name + L"=" + Describe(bag.Get()));
    // The bags come back sorted by name, though Scores was saved before Player.
    EXPECT_EQ(all, (std::vector<std::wstring>{L"Player=Player: Player", L"Scores=Scores: Scores"}));
}

} // namespace
