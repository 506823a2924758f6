/*
 * Checks the binary filter registration data in both directions: WriteFilterData turns an
 * InstalledFilter into a blob, and ParseFilterData turns a blob into a block of linked REGFILTER2
 * structures. One sample filter is written and read back, then cut short at every length and
 * altered field by field, to show that damaged input is refused. The older version 1 layout is put
 * together by hand. After a successful parse the caller owns the block and frees it with
 * CoTaskMemFree, after its last look at the record.
 */
#include "platform/dshow/core/FilterData.h"
#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Guids.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// The two pins differ in flags, instances and number of types, so mixed-up pins or fields would
// show. The second pin's GUID_NULL subtype tests a GUID that is all zero yet present.
InstalledFilter TwoPinFilter()
{
    InstalledFilter filter;
    filter.merit = MERIT_NORMAL + 1;
    filter.pins = {
        {0, 1, {{MEDIATYPE_Video, MEDIASUBTYPE_YUY2}, {MEDIATYPE_Video, MEDIASUBTYPE_RGB32}}},
        {REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_MANY, 2, {{MEDIATYPE_Audio, GUID_NULL}}},
    };
    return filter;
}

TEST(FilterDataTest, AWrittenBlobParsesBackAsVersionTwo)
{
    std::vector<BYTE> blob = WriteFilterData(TwoPinFilter());
    BYTE* block = nullptr;
    ASSERT_EQ(ParseFilterData(blob.data(), static_cast<ULONG>(blob.size()), &block), S_OK);
    // The block starts with a pointer to the record, so it is read through one more indirection
    // and not cast to the record itself.
    const REGFILTER2* record = *reinterpret_cast<REGFILTER2**>(block);
    EXPECT_EQ(record->dwVersion, 2u);
    EXPECT_EQ(record->dwMerit, MERIT_NORMAL + 1);
    ASSERT_EQ(record->cPins2, 2u);
    const REGFILTERPINS2& input = record->rgPins2[0];
    EXPECT_EQ(input.dwFlags, 0u);
    ASSERT_EQ(input.nMediaTypes, 2u);
    EXPECT_EQ(*input.lpMediaType[0].clsMajorType, MEDIATYPE_Video);
    EXPECT_EQ(*input.lpMediaType[1].clsMinorType, MEDIASUBTYPE_RGB32);
    // No category was set, and that comes back as a null pointer, while the GUID_NULL subtype
    // below comes back as a pointer to a zero GUID.
    EXPECT_EQ(input.clsPinCategory, nullptr);
    const REGFILTERPINS2& output = record->rgPins2[1];
    EXPECT_EQ(output.dwFlags, static_cast<DWORD>(REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_MANY));
    EXPECT_EQ(output.cInstances, 2u);
    ASSERT_EQ(output.nMediaTypes, 1u);
    EXPECT_EQ(*output.lpMediaType[0].clsMinorType, GUID_NULL);
    // One call releases the block, after which record and the pin references into it are no longer
    // valid.
    CoTaskMemFree(block);
}

TEST(FilterDataTest, EveryTruncatedBlobIsRefused)
{
    std::vector<BYTE> blob = WriteFilterData(TwoPinFilter());
    for (size_t size = 0; size < blob.size(); ++size) {
        // A copy of exactly that size, so that any read past it is caught.
        std::vector<BYTE> shorter(blob.begin(), blob.begin() + static_cast<long>(size));
        // For size 0 this makes data() point at real storage, so the refusal is due to the length
        // and not to a null pointer.
        shorter.reserve(1);
        // Starts as a non-null marker, so the test can see that a refusal sets the pointer to
        // null.
        BYTE* block = reinterpret_cast<BYTE*>(1);
        EXPECT_EQ(ParseFilterData(shorter.data(), static_cast<ULONG>(size), &block), E_INVALIDARG) << size;
        EXPECT_EQ(block, nullptr);
    }
}

TEST(FilterDataTest, CountsAndOffsetsBeyondTheBlobAreRefused)
{
    const std::vector<BYTE> blob = WriteFilterData(TwoPinFilter());
    struct Case {
        const char* what;
        // Offsets follow the version 2 layout: a 16-byte header, 24 bytes per pin, then the type
        // entries. 16 + 12 is thus the first pin's type count, and 16 + 24 + 8 the first type's
        // major GUID offset. The value blob.size() - 8 lies inside the blob but leaves only 8 of
        // the 16 bytes a GUID needs.
        size_t at;
        DWORD value;
    };
    const Case cases[] = {
        {"unknown version", 0, 3},
        {"pin count of four thousand million", 8, 0xFFFFFFF0},
        {"type count past the blob", 16 + 12, 1000},
        {"major type offset past the blob", 16 + 24 + 8, static_cast<DWORD>(blob.size() - 8)},
        {"category offset past the blob", 16 + 20, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so exactly one field is out of order at a time.
        std::vector<BYTE> changed = blob;
        std::memcpy(changed.data() + c.at, &c.value, 4);
        BYTE* block = nullptr;
        EXPECT_EQ(ParseFilterData(changed.data(), static_cast<ULONG>(changed.size()), &block), E_INVALIDARG) << c.what;
    }
}

TEST(FilterDataTest, VersionOneKeepsItsPinNamesAndBooleans)
{
    // Header, one pin "In" that is rendered and many, one type; then the strings and GUIDs.
    std::vector<BYTE> blob(16 + 36 + 16);
    // Captures the blob by reference, so it writes to the current storage even after the inserts
    // below have moved it.
    auto put = [&](size_t at, DWORD value) { std::memcpy(blob.data() + at, &value, 4); };
    // Strings and GUIDs go behind the fixed part, and their offsets count from the start of the
    // blob: the name lands at 16 + 36 + 16 = 68 and, after its 6 bytes, the major type at 74.
    const auto name = static_cast<DWORD>(blob.size());
    const BYTE inName[] = {'I', 0, 'n', 0, 0, 0};
    blob.insert(blob.end(), inName, inName + sizeof(inName));
    const auto major = static_cast<DWORD>(blob.size());
    blob.resize(blob.size() + 2 * sizeof(GUID));
    std::memcpy(blob.data() + major, &MEDIATYPE_Audio, sizeof(GUID));
    std::memcpy(blob.data() + major + sizeof(GUID), &MEDIASUBTYPE_PCM, sizeof(GUID));
    put(0, 1);
    put(4, MERIT_PREFERRED);
    put(8, 1);
    std::memcpy(blob.data() + 16, "0pin", 4);
    put(20, name);
    put(24, 1);
    // Offsets 24, 36 and 48 hold the rendered flag, the many flag and the type count. The output
    // flag is left at zero and must come back false.
    put(36, 1);
    put(48, 1);
    std::memcpy(blob.data() + 52, "0typ", 4);
    put(60, major);
    put(64, major + sizeof(GUID));

    BYTE* block = nullptr;
    ASSERT_EQ(ParseFilterData(blob.data(), static_cast<ULONG>(blob.size()), &block), S_OK);
    const REGFILTER2* record = *reinterpret_cast<REGFILTER2**>(block);
    EXPECT_EQ(record->dwVersion, 1u);
    // Version 1 records use cPins and rgPins, not the cPins2 and rgPins2 of version 2, so the
    // version must be known before the pins are read.
    ASSERT_EQ(record->cPins, 1u);
    EXPECT_STREQ(record->rgPins[0].strName, L"In");
    EXPECT_TRUE(record->rgPins[0].bRendered);
    EXPECT_FALSE(record->rgPins[0].bOutput);
    EXPECT_TRUE(record->rgPins[0].bMany);
    ASSERT_EQ(record->rgPins[0].nMediaTypes, 1u);
    EXPECT_EQ(*record->rgPins[0].lpMediaType[0].clsMinorType, MEDIASUBTYPE_PCM);
    CoTaskMemFree(block);
}
}
