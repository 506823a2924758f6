/*
 * Exercises the registry calls on keys, values and whole trees within one process, against hives
 * stored as database files in the fixture's folders. Tests build keys with Create, write with
 * SetDword and SetString, and read back by enumeration or as the text from Dump, which shows
 * names, classes, types, bytes and order together. Where it matters that a call commits once or
 * not at all, the change counter of the machine hive's file is compared before and after.
 */
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/HiveDatabase.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTestHelpers.h"
#include "support/DatabaseChangeCounter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using registry_test::Dump;
using registry_test::SetDword;
using registry_test::SetString;

class RegistryKeysTest : public testing::Test {
protected:
    // An existing key is opened instead of made, and disposition, when given, tells which
    // happened. A failure is recorded without stopping the test. Callers that need only the key in
    // the hive drop the returned handle.
    RegistryKey Create(HKEY root, const wchar_t* path, const wchar_t* keyClass = nullptr, DWORD* disposition = nullptr)
    {
        RegistryKey key;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, keyClass, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Put(),
                                  disposition),
                  ERROR_SUCCESS);
        return key;
    }

    // Collects names by index until a call does not succeed, so an error ends the list just as its
    // end does. Names must be shorter than 64 characters to leave room for the terminator.
    std::vector<std::wstring> SubkeyNames(HKEY key)
    {
        std::vector<std::wstring> names;
        wchar_t name[64];
        // In: the room in the buffer. Out: the length of the name found. It is therefore set back
        // to 64 before each call, or a short name would shrink the room for the next.
        DWORD length = 64;
        for (DWORD index = 0;
             RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++index, length = 64)
            names.emplace_back(name);
        return names;
    }

    // Works as SubkeyNames does, with the same limit on names, and keeps the order in which the
    // values are enumerated.
    std::vector<std::wstring> ValueNames(HKEY key)
    {
        std::vector<std::wstring> names;
        wchar_t name[64];
        DWORD length = 64;
        for (DWORD index = 0;
             RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
             ++index, length = 64)
            names.emplace_back(name);
        return names;
    }

    // gtest builds the fixture anew for each test, and the keys local to a test body are destroyed
    // before this member.
    folder_test::IsolatedFolders folders;
};

TEST_F(RegistryKeysTest, SubkeysEnumerateInCaseInsensitiveOrderAndValuesInCreationOrder)
{
    RegistryKey queue = Create(HKEY_CURRENT_USER, L"Software\\Kelo\\Lumaro\\4.0\\FileQueue");
    // Created out of order on purpose. Ignoring case puts "C" after "b", while plain character
    // codes would put it before "a"; the digits sort as text, so "...0A" comes before "...10".
    for (const wchar_t* name : {L"0000000000000010", L"000000000000000A", L"0000000000000002", L"b", L"C", L"a"})
        Create(queue.Get(), name);
    EXPECT_EQ(
        SubkeyNames(queue.Get()),
        (std::vector<std::wstring>{L"0000000000000002", L"000000000000000A", L"0000000000000010", L"a", L"b", L"C"}));

    for (const wchar_t* name : {L"z", L"a", L"m"})
        ASSERT_EQ(SetDword(queue.Get(), name, 1), ERROR_SUCCESS);
    // "Z" names the value "z" already there, so the write changes its data but neither its place
    // nor its spelling, and three names remain.
    ASSERT_EQ(SetDword(queue.Get(), L"Z", 2), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(queue.Get()), (std::vector<std::wstring>{L"z", L"a", L"m"}));
}

TEST_F(RegistryKeysTest, CreateReportsNewAndExistingKeysAndKeepsTheClass)
{
    DWORD disposition = 0;
    Create(HKEY_CURRENT_USER, L"Software\\Kelo\\Classy\\", L"FirstClass", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // The same key is found despite the other case and the missing trailing backslash. The class
    // given here is ignored, because a class is stored only when the key is made.
    RegistryKey again = Create(HKEY_CURRENT_USER, L"software\\kelo\\classy", L"OtherClass", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    RegistryKey kelo;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Kelo", 0, KEY_READ, kelo.Put()), ERROR_SUCCESS);
    wchar_t name[64];
    DWORD nameLength = 64;
    wchar_t keyClass[64];
    DWORD classLength = 64;
    ASSERT_EQ(RegEnumKeyExW(kelo.Get(), 0, name, &nameLength, nullptr, keyClass, &classLength, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"Classy");
    EXPECT_EQ(std::wstring(keyClass), L"FirstClass");
    // The length leaves out the terminator: "FirstClass" has 10 characters.
    EXPECT_EQ(classLength, 10u);

    // "Classy" needs seven characters with its terminator, so three are too few, and the call must
    // say so instead of cutting the name.
    wchar_t shortName[3];
    nameLength = 3;
    EXPECT_EQ(RegEnumKeyExW(kelo.Get(), 0, shortName, &nameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_MORE_DATA);
    nameLength = 64;
    EXPECT_EQ(RegEnumKeyExW(kelo.Get(), 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // A doubled backslash leaves an empty name in the middle of the path, which is refused, unlike
    // the single trailing one above.
    RegistryKey bad;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\\\Empty", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              bad.Put(), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryKeysTest, TreesCopyAcrossHivesAndDeleteWhole)
{
    RegistryKey source = Create(HKEY_CURRENT_USER, L"Software\\Kelo\\Pelvane\\3.0");
    {
        RegistryKey top = Create(source.Get(), L"PVHost", L"Top");
        ASSERT_EQ(SetString(top.Get(), L"theme", L"default"), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(top.Get(), L"Volume", 500), ERROR_SUCCESS);
        RegistryKey middle = Create(top.Get(), L"Profiles");
        ASSERT_EQ(SetDword(middle.Get(), L"Count", 2), ERROR_SUCCESS);
        RegistryKey leaf = Create(middle.Get(), L"First", L"Leaf");
        ASSERT_EQ(SetString(leaf.Get(), L"Name", L"Living room"), ERROR_SUCCESS);
        Create(middle.Get(), L"Second");
        Create(top.Get(), L"Empty");
    }
    RegistryKey copy = Create(HKEY_LOCAL_MACHINE, L"Software\\Kelo\\Lumaro\\4.0");
    ASSERT_EQ(SetDword(copy.Get(), L"Volume", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(copy.Get(), L"Kept", 7), ERROR_SUCCESS);

    ASSERT_EQ(RegCopyTreeW(source.Get(), L"PVHost", copy.Get()), ERROR_SUCCESS);

    RegistryKey top;
    ASSERT_EQ(RegOpenKeyExW(source.Get(), L"PVHost", 0, KEY_READ, top.Put()), ERROR_SUCCESS);
    const std::string sourceTree = Dump(top.Get());
    EXPECT_NE(sourceTree.find("First(Leaf){Name=1:"), std::string::npos) << sourceTree;
    // The existing "Volume" is replaced in its place; "Kept" stays.
    const std::string themeValue = sourceTree.substr(0, sourceTree.find("Volume="));
    // "Empty" sorts before "Profiles", so the text from here on holds all the subkeys.
    const std::string subkeys = sourceTree.substr(sourceTree.find("Empty("));
    // 500 is 0x1f4, stored low byte first as f4010000. "Volume" keeps its first place with the new
    // data, while "theme", which the target lacked, goes after "Kept".
    EXPECT_EQ(Dump(copy.Get()), "Volume=4:f4010000;Kept=4:07000000;" + themeValue + subkeys);

    // A key with subkeys cannot be deleted by RegDeleteKeyW. RegDeleteTreeW takes the key along
    // with everything below it, so nothing is left under the source.
    EXPECT_EQ(RegDeleteKeyW(source.Get(), L"PVHost"), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegDeleteTreeW(source.Get(), L"pvhost"), ERROR_SUCCESS);
    RegistryKey gone;
    EXPECT_EQ(RegOpenKeyExW(source.Get(), L"PVHost\\Profiles", 0, KEY_READ, gone.Put()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(Dump(source.Get()), "");
    // The handle to the deleted key knows it.
    EXPECT_EQ(SetDword(top.Get(), L"Late", 1), ERROR_ACCESS_DENIED);
    // This handle was opened with KEY_READ, so the write above fails on access, while the read is
    // permitted and gets as far as finding the key deleted.
    EXPECT_EQ(RegQueryValueExW(top.Get(), L"Volume", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);

    // With no subkey named, the tree call empties the key but keeps the key itself, so the handle
    // can still write.
    ASSERT_EQ(RegDeleteTreeW(copy.Get(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(Dump(copy.Get()), "");
    EXPECT_EQ(SetDword(copy.Get(), L"StillThere", 1), ERROR_SUCCESS);

    // The key has no subkeys now, and its one value does not prevent deletion. The handle has full
    // access, so its write reports the deleted key and not denied access.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Kelo\\Lumaro\\4.0"), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(copy.Get(), L"AfterDelete", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Kelo\\Lumaro\\4.0"), ERROR_FILE_NOT_FOUND);
}

// A tree added below a key lands in one transaction, with the keys of its path, and
// leaves every value that was there as it was.
TEST_F(RegistryKeysTest, TreesAddInOneTransactionAndKeepTheValuesThere)
{
    RegistryKey product = Create(HKEY_LOCAL_MACHINE, L"Software\\Kelo\\Lumaro\\4.0");
    ASSERT_EQ(SetDword(product.Get(), L"Kept", 7), ERROR_SUCCESS);
    {
        RegistryKey row = Create(product.Get(), L"Rows\\A");
        ASSERT_EQ(SetString(row.Get(), L"1", L"old"), ERROR_SUCCESS);
    }
    // The bytes include the terminator, and each character takes four: "x" is stored as 78000000
    // 00000000.
    const auto text = [](const wchar_t* name, const std::wstring& value) {
        return RegistryValue{name, REG_SZ, registry_test::StringBytes(value)};
    };
    RegistryTree tree;
    // "kept" meets the existing "Kept" despite its case, so the 1 offered here must lose to the 7
    // already stored.
    tree.values = {{L"kept", REG_DWORD, {1, 0, 0, 0}}, text(L"New", L"x")};
    RegistryTree rowA;
    rowA.values = {text(L"1", L"new"), text(L"2", L"two")};
    RegistryTree rowB;
    rowB.values = {text(L"1", L"b")};
    RegistryTree rows;
    // "a" likewise falls on the existing key "A", where only the value "2" is new; "B" is made
    // with its class.
    rows.subkeys = {{L"a", L"", rowA}, {L"B", L"Leaf", rowB}};
    tree.subkeys = {{L"Rows", L"", rows}};

    const std::int64_t before = test_support::DatabaseChangeCounter(folders.MachineHivePath());
    ASSERT_EQ(RegAddTreeW(HKEY_LOCAL_MACHINE, L"Software\\Kelo\\Lumaro\\4.0", tree), ERROR_SUCCESS);
    // The counter in the file's header moves once for each committed change, so a step of one
    // shows that all keys and values went in together.
    EXPECT_EQ(test_support::DatabaseChangeCounter(folders.MachineHivePath()), before + 1);
    // "Kept" and row A's "1" stay as they were; the rest is added.
    EXPECT_EQ(Dump(product.Get()),
              "Kept=4:07000000;New=1:7800000000000000;"
              "Rows(){A(){1=1:6f0000006c0000006400000000000000;2=1:74000000770000006f00000000000000;}"
              "B(Leaf){1=1:6200000000000000;}}");

    // The keys of the path are made; a view that may not be written refuses it whole.
    ASSERT_EQ(RegAddTreeW(HKEY_CURRENT_USER, L"Software\\Fresh\\Deep", rows), ERROR_SUCCESS);
    RegistryKey fresh;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Fresh\\Deep\\B", 0, KEY_READ, fresh.Put()), ERROR_SUCCESS);
    EXPECT_EQ(Dump(fresh.Get()), "1=1:6200000000000000;");
    RegistryKey readOnly;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_READ, readOnly.Put()), ERROR_SUCCESS);
    // Gives the classes root a key to stand on, and comes before the counter is read so that its
    // own commit is not counted.
    Create(HKEY_LOCAL_MACHINE, L"Software\\Classes");
    const std::int64_t unchanged = test_support::DatabaseChangeCounter(folders.MachineHivePath());
    EXPECT_EQ(RegAddTreeW(readOnly.Get(), L"Other", tree), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegAddTreeW(HKEY_CLASSES_ROOT, L"Other", tree), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegAddTreeW(HKEY_LOCAL_MACHINE, L"Software\\\\Empty", tree), ERROR_INVALID_PARAMETER);
    // None of the three refusals, for a read-only handle, the classes root and a malformed path,
    // may have committed anything.
    EXPECT_EQ(test_support::DatabaseChangeCounter(folders.MachineHivePath()), unchanged);
}

TEST_F(RegistryKeysTest, ClassesRootReadsTheMachineClassesAndRefusesEveryChange)
{
    RegistryKey missing;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Media Type", 0, KEY_READ, missing.Put()), ERROR_FILE_NOT_FOUND);

    RegistryKey written = Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Media Type\\Extensions");
    ASSERT_EQ(SetString(written.Get(), L"Probe", L"kept"), ERROR_SUCCESS);

    RegistryKey read;
    // Asking for full access succeeds here; the refusal comes with each attempt to change
    // something.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"media type\\extensions", 0, KEY_ALL_ACCESS, read.Put()),
              ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(read.Get()), std::vector<std::wstring>{L"Probe"});
    EXPECT_EQ(SubkeyNames(HKEY_CLASSES_ROOT), std::vector<std::wstring>{L"Media Type"});

    RegistryKey created;
    struct Change {
        const char* what;
        LONG result;
    };
    // The calls run in this order while the array is filled, before any result is checked. The
    // deletions thus come after the first write to "Probe".
    const Change changes[] = {
        {"set a value below it", SetString(read.Get(), L"Probe", L"changed")},
        {"delete a value below it", RegDeleteValueW(read.Get(), L"Probe")},
        {"create a key",
         RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Media Type\\New", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                         nullptr, created.Put(), nullptr)},
        {"set a value on the root", SetString(HKEY_CLASSES_ROOT, L"Probe", L"changed")},
        {"delete a key", RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Media Type\\Extensions")},
        {"delete a tree", RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Media Type")},
        {"copy a tree into it", RegCopyTreeW(HKEY_LOCAL_MACHINE, L"Software\\Classes", HKEY_CLASSES_ROOT)},
    };
    for (const Change& change : changes)
        EXPECT_EQ(change.result, ERROR_ACCESS_DENIED) << change.what;
    // Reading the value back shows that the refused calls also left the data untouched, not merely
    // that they returned an error.
    std::vector<BYTE> data;
    DWORD type = 0;
    ASSERT_EQ(registry_test::ReadValue(read.Get(), L"Probe", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, registry_test::StringBytes(L"kept"));
}

TEST_F(RegistryKeysTest, HandlesAreCheckedAndMissingHivesReadAsEmpty)
{
    RegistryKey key;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_READ, key.Put()), ERROR_SUCCESS);
    EXPECT_EQ(Dump(key.Get()), "");
    // Deleting from a hive that has no file succeeds with nothing to do. Neither this nor the
    // reads above may create the file, as the next check shows.
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, nullptr), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(folders.MachineHivePath()));

    // The raw handle is copied before Reset closes it, so that a closed handle can be tried again:
    // both the second close and the query must reject it.
    HKEY raw = key.Get();
    key.Reset();
    EXPECT_EQ(RegCloseKey(raw), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExW(raw, L"x", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

}
