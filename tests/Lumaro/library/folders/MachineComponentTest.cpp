/*
 * Checks the component that writes binary values into the machine part of the registry, and the
 * protected property bags kept there. The component test creates the object through COM, so the
 * fixture registers its class first and revokes it afterwards. The bag test saves as root, then
 * lets a child process under another account read the bag and try to overwrite it. Results are
 * read back both as raw registry data and through the bag store.
 */
#include "Lumaro/library/folders/MachineComponent.h"

#include "common/PropertyBag.h"
#include "common/PropertyBagStore.h"
#include "platform/com/Bstr.h"
#include "platform/com/ClassFactory.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/RegistryKey.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kMachineBagKey = L"Software\\Kelo\\Lumaro\\4.0\\ParentalControl";

// The machine-wide bag's one text, or "-" when it loads empty.
std::wstring MachineBagText()
{
    ComPtr<ILumaroPropertyBag> bag;
    PropertyBagStore::LoadProtected(kMachineBagKey, L"Settings", false, &bag);
    Variant value;
    // A first property that is not a string also gives "-", as does a bag without properties.
    if (!bag || FAILED(bag->GetProperty(0, &value)) || value.vt != VT_BSTR)
        return L"-";
    return std::wstring(BstrView(value.bstrVal));
}

// Reports no result, so callers learn whether the save took hold by loading the bag again.
void SaveMachineBag(const wchar_t* text)
{
    ComPtr<ILumaroPropertyBag> bag;
    PropertyBag::CreateInstance(&bag);
    bag->AddProperty(Bstr(L"Text").Get(), Variant(text));
    PropertyBagStore::SaveProtected(kMachineBagKey, L"Settings", false, bag.Get());
}

// Queries twice: first without a buffer to learn the size, then with one of that size. A missing
// key or value gives an empty vector, and so does a value of zero length.
std::vector<BYTE> MachineValue(const wchar_t* key, const wchar_t* name, DWORD* type)
{
    RegistryKey opened;
    DWORD size = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, opened.Put()) != ERROR_SUCCESS
        || RegQueryValueExW(opened.Get(), name, nullptr, type, nullptr, &size) != ERROR_SUCCESS)
        return {};
    std::vector<BYTE> data(size);
    RegQueryValueExW(opened.Get(), name, nullptr, type, data.data(), &size);
    return data;
}

// Another account reads the machine-wide bag, and its own save changes nothing.
const test_support::ChildBody kOtherAccountReadsMachineBag("other-account-reads-machine-bag",
                                                           [](const test_support::ChildArguments&) {
                                                               // The group must change first, because after setuid
                                                               // the process would no longer have the right to
                                                               // change it. The codes 10, 11 and 12 tell which step
                                                               // failed.
                                                               if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                                                                   return 10;
                                                               if (MachineBagText() != L"for everyone")
                                                                   return 11;
                                                               // This save is expected to have no effect, which the
                                                               // next read confirms.
                                                               SaveMachineBag(L"forged");
                                                               return MachineBagText() == L"for everyone" ? ChildOk
                                                                                                          : 12;
                                                           });

class MachineComponentTest : public ::testing::Test {
protected:
    // CoCreateInstance can find the class once it is registered here; the cookie is what TearDown
    // needs to revoke it.
    void SetUp() override { ASSERT_EQ(RegisterMachineComponent(&cookie_), S_OK); }
    void TearDown() override { CoRevokeClassObject(cookie_); }

    folder_test::IsolatedFolders folders;
    DWORD cookie_ = 0;
};

TEST_F(MachineComponentTest, StoresDecodedBytesAsBinaryMachineValues)
{
    ComPtr<IMachineComponent> component;
    ASSERT_EQ(CoCreateInstance(CLSID_MachineComponent, nullptr, CLSCTX_INPROC_SERVER, IMachineComponent::Iid,
                               reinterpret_cast<void**>(&component)),
              S_OK);
    EXPECT_EQ(component->ReservedOperation2(), E_NOTIMPL);
    EXPECT_EQ(component->ReservedOperation3(), E_NOTIMPL);
    // The Base64 text is valid, so the refusal comes from the null key.
    EXPECT_EQ(component->SetMachineBinaryValue(nullptr, L"Name", L"AAE="), E_INVALIDARG);
    // Four Base64 characters carry three bytes: A, A, H and / are 0, 0, 7 and 63, whose 24 bits
    // read 00 01 FF. The value must hold these bytes and not the text.
    EXPECT_EQ(component->SetMachineBinaryValue(L"Software\\Test", L"Name", L"AAH/"), S_OK);
    DWORD type = 0;
    EXPECT_EQ(MachineValue(L"Software\\Test", L"Name", &type), (std::vector<BYTE>{0x00, 0x01, 0xFF}));
    EXPECT_EQ(type, REG_BINARY);
}

TEST_F(MachineComponentTest, RootSavesMachineWideBagsThatOtherAccountsReadButCannotReplace)
{
    // Without root the save would have no effect and the checks below would fail, so the test is
    // skipped.
    if (::geteuid() != 0)
        GTEST_SKIP() << "machine-wide bags are saved elevated, which only root is here";
    SaveMachineBag(L"for everyone");
    DWORD type = 0;
    EXPECT_FALSE(MachineValue(kMachineBagKey, L"Settings", &type).empty());
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(MachineBagText(), L"for everyone");
    // The account change runs in a child because the test process could not return to root after
    // setuid.
    EXPECT_EQ(kOtherAccountReadsMachineBag.Run(), ChildOk);
    EXPECT_EQ(MachineBagText(), L"for everyone");
}

} // namespace
