/*
 * Runs the same registry checks against the user hive and the machine hive. The fixture creates
 * the product key in the hive given by the test parameter, and the tests write through that
 * handle. They then read back through the same handle, through another one, or from a second
 * thread. Together they cover stored types, case-insensitive names, buffer sizes and access
 * rights.
 */
#include "platform/fs/IsolatedFolders.h"
#include "platform/registry/RegistryKey.h"
#include "platform/registry/RegistryTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

using registry_test::ReadValue;
using registry_test::SetDword;
using registry_test::SetString;
using registry_test::StringBytes;

std::vector<BYTE> BytesOf(const void* data, size_t size)
{
    const auto* bytes = static_cast<const BYTE*>(data);
    return std::vector<BYTE>(bytes, bytes + size);
}

// Data is kept as raw bytes, so one loop can write and compare values of different types.
struct TypedValue {
    const wchar_t* name;
    DWORD type;
    std::vector<BYTE> data;
};

// Builds a fresh table on each call, so the writing loop and the reading thread compare against
// equal but separate copies.
std::vector<TypedValue> EveryType()
{
    const DWORD dword = 0xDEADBEEF;
    const ULONGLONG qword = 0x0123456789ABCDEFull;
    // The written \0 after "two" ends that string and the literal's implicit one ends the list: 3
    // + 1 + 3 + 1 + 1 = 9 characters, all counted by sizeof.
    const wchar_t multi[] = L"one\0two\0";
    // The edge cases are text beyond ASCII and beyond the 16-bit range, a string that is only a
    // terminator, zeros inside and at the end of binary data, and a value with no bytes at all.
    return {
        {L"Text", REG_SZ, StringBytes(L"caf\u00e9 \U0001F600")},
        {L"EmptyText", REG_SZ, StringBytes(L"")},
        {L"Multi", REG_MULTI_SZ, BytesOf(multi, sizeof(multi))},
        {L"Binary", REG_BINARY, {0x00, 0xFF, 0x10, 0x00}},
        {L"EmptyBinary", REG_BINARY, {}},
        {L"Dword", REG_DWORD, BytesOf(&dword, sizeof(dword))},
        {L"Qword", REG_QWORD, BytesOf(&qword, sizeof(qword))},
    };
}

class RegistryValuesTest : public testing::TestWithParam<HKEY> {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so the tests can rely on key
        // being open with full access.
        ASSERT_EQ(RegCreateKeyExW(GetParam(), L"Software\\Kelo\\Lumaro\\4.0", 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, key.Put(), nullptr),
                  ERROR_SUCCESS);
    }

    // Declared before key, so it is constructed first and destroyed after the key handle.
    folder_test::IsolatedFolders folders;
    RegistryKey key;
};

TEST_P(RegistryValuesTest, EveryTypeRoundTripsThroughTheFile)
{
    // EmptyBinary passes size 0 and possibly a null pointer, which must still store a value.
    for (const TypedValue& value : EveryType())
        ASSERT_EQ(RegSetValueExW(key.Get(), value.name, 0, value.type, value.data.data(),
                                 static_cast<DWORD>(value.data.size())),
                  ERROR_SUCCESS)
            << testing::PrintToString(value.name);

    // Another thread has its own connection, so this reads what the file holds.
    std::thread([&] {
        RegistryKey reader;
        // A failed assertion returns from the lambda only; the join still runs, and the test waits
        // for the reader either way.
        ASSERT_EQ(RegOpenKeyExW(GetParam(), L"Software\\Kelo\\Lumaro\\4.0", 0, KEY_READ, reader.Put()), ERROR_SUCCESS);
        for (const TypedValue& value : EveryType()) {
            DWORD type = REG_NONE;
            std::vector<BYTE> data;
            EXPECT_EQ(ReadValue(reader.Get(), value.name, &type, &data), ERROR_SUCCESS);
            EXPECT_EQ(type, value.type) << testing::PrintToString(value.name);
            EXPECT_EQ(data, value.data) << testing::PrintToString(value.name);
        }
    }).join();
}

TEST_P(RegistryValuesTest, NamesMatchInAnyCaseAndKeepTheirStoredCase)
{
    ASSERT_EQ(SetDword(key.Get(), L"MixedCase", 1), ERROR_SUCCESS);
    // The lookup below ends in the final small sigma, so upper and lower case must match beyond
    // ASCII and across both small forms of sigma.
    ASSERT_EQ(SetDword(key.Get(), L"\u039F\u0394\u039F\u03A3", 2), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), L"Stra\u1E9Ee", 3), ERROR_SUCCESS);

    struct Lookup {
        const wchar_t* name;
        DWORD expected;
    };
    for (const Lookup& lookup : {Lookup{L"mixedcase", 1}, Lookup{L"MIXEDCASE", 1},
                                 Lookup{L"\u03BF\u03B4\u03BF\u03C2", 2}, Lookup{L"stra\u00DFe", 3}}) {
        DWORD value = 0;
        DWORD size = sizeof(value);
        EXPECT_EQ(RegQueryValueExW(key.Get(), lookup.name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, lookup.expected);
    }

    // Writing under another case replaces the value and keeps the first spelling.
    ASSERT_EQ(SetDword(key.Get(), L"MIXEDCASE", 4), ERROR_SUCCESS);
    wchar_t name[64];
    DWORD nameLength = 64;
    DWORD value = 0;
    DWORD size = sizeof(value);
    // Index 0 is still the first value written, so replacing it under another case must neither
    // move it nor add an entry.
    ASSERT_EQ(RegEnumValueW(key.Get(), 0, name, &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"MixedCase");
    // The returned length leaves out the terminator, although the capacity passed in counts it.
    EXPECT_EQ(nameLength, 9u);
    EXPECT_EQ(value, 4u);

    RegistryKey sameKey;
    EXPECT_EQ(RegOpenKeyExW(GetParam(), L"SOFTWARE\\kelo\\LUMARO\\4.0", 0, KEY_READ, sameKey.Put()), ERROR_SUCCESS);
    wchar_t keyName[64];
    DWORD keyNameLength = 64;
    RegistryKey software;
    // Opens the parent in order to list the child's name: it must be spelled as when SetUp created
    // it, not as in the upper-case open above.
    ASSERT_EQ(RegOpenKeyExW(GetParam(), L"software\\kelo", 0, KEY_READ, software.Put()), ERROR_SUCCESS);
    ASSERT_EQ(RegEnumKeyExW(software.Get(), 0, keyName, &keyNameLength, nullptr, nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(keyName), L"Lumaro");
}

// The size argument is the buffer's capacity going in and the value's length coming out, so it is
// set again before each read that passes a buffer.
TEST_P(RegistryValuesTest, MissingValuesAndShortBuffersReportWhatTheyNeed)
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    RegistryKey missingKey;
    EXPECT_EQ(RegOpenKeyExW(GetParam(), L"Software\\Missing", 0, KEY_READ, missingKey.Put()), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(missingKey);

    ASSERT_EQ(SetString(key.Get(), L"Greeting", L"hello"), ERROR_SUCCESS);
    // Five letters and the terminator.
    const DWORD needed = 6 * sizeof(wchar_t);

    size = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Greeting", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, needed);
    EXPECT_EQ(type, REG_SZ);

    // Eight bytes are too few for six characters whether wchar_t has two bytes (12) or four (24).
    // The call must still report the full size.
    BYTE small[8];
    size = sizeof(small);
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Greeting", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, needed);

    wchar_t text[6];
    size = sizeof(text);
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Greeting", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(text), L"hello");

    // Here the name is what does not fit: "Greeting" needs nine characters with its terminator,
    // while the data buffer is large enough.
    wchar_t shortName[4];
    DWORD nameLength = 4;
    size = sizeof(text);
    EXPECT_EQ(
        RegEnumValueW(key.Get(), 0, shortName, &nameLength, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
        ERROR_MORE_DATA);
    wchar_t name[16];
    nameLength = 16;
    // The key holds one value, so index 1 is already past the end.
    EXPECT_EQ(RegEnumValueW(key.Get(), 1, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    // Deleting ignores case too, so the second delete and the query must find nothing under the
    // original spelling.
    EXPECT_EQ(RegDeleteValueW(key.Get(), L"GREETING"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key.Get(), L"Greeting"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Greeting", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_P(RegistryValuesTest, KeysOpenedForReadingRefuseWrites)
{
    RegistryKey reader;
    ASSERT_EQ(RegOpenKeyExW(GetParam(), L"Software\\Kelo\\Lumaro\\4.0", 0, KEY_READ, reader.Put()), ERROR_SUCCESS);
    EXPECT_EQ(SetDword(reader.Get(), L"Value", 1), ERROR_ACCESS_DENIED);
    // The value does not exist yet, so the expected error shows that access is checked before the
    // name is looked up.
    EXPECT_EQ(RegDeleteValueW(reader.Get(), L"Value"), ERROR_ACCESS_DENIED);
    // The same write succeeds through the fixture's handle, so the refusal belongs to the reader's
    // access and not to the key.
    EXPECT_EQ(SetDword(key.Get(), L"Value", 1), ERROR_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(BothHives, RegistryValuesTest, testing::Values(HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE),
                         [](const testing::TestParamInfo<HKEY>& info) {
                             // Becomes the suffix of each test's name, so the two results must
                             // differ.
                             return info.param == HKEY_CURRENT_USER ? "User" : "Machine";
                         });

}
