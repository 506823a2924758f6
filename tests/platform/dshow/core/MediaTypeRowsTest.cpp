/*
 * Writes media type rows into the machine hive, either directly through the registry helpers or by
 * letting a filter graph or WriteMediaTypeRows do it, and checks what ReadMediaTypeRows makes of
 * them. Tests about kept rows seed their own values first, since the writer must find them in
 * place. Two of the tests hand the graph work to a child process and read the hive only after it
 * has ended. A child answers ChildOk or a small number that tells which of its steps failed.
 */
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/dshow/core/FilterGraph.h"
#include "platform/dshow/core/Guids.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/mediafile/MediaLog.h"
#include "platform/registry/RegistryKey.h"
#include "support/ChildBody.h"
#include "support/ChildProcess.h"
#include "support/DatabaseChangeCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
constexpr wchar_t kMachineRows[] = L"Software\\Classes\\Media Type";
// A subtype built from a code of the test's own, so that a row found under it can only be the one
// the reader test wrote.
constexpr GUID kRowSubtype = SubtypeFromCode(MakeFourcc("TSTR"));

// The row may be a nested path such as "Extensions\.mkv": RegCreateKeyExW makes the missing parent
// keys and opens a key that already exists. The size counts bytes, not characters. The first
// failing registry call decides the result.
LONG SetMachineValue(const std::wstring& row, const wchar_t* name, DWORD type, const void* data, DWORD size)
{
    RegistryKey key;
    const std::wstring path = std::wstring(kMachineRows) + L"\\" + row;
    if (LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                      KEY_ALL_ACCESS, nullptr, key.Put(), nullptr))
        return result;
    return RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), size);
}

LONG SetMachineText(const std::wstring& row, const wchar_t* name, const std::wstring& text)
{
    // The stored size covers the closing null: "0,1,,00" has 7 characters, so 8 * sizeof(wchar_t)
    // bytes are written.
    return SetMachineValue(row, name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

// Rows come in two kinds. With an extension given, the name alone decides and the subtype argument
// is ignored; with an empty one, only rows without an extension are compared, by subtype. The
// first match wins and no match gives null. The pointer leads into the caller's vector, which has
// to outlive it.
const MediaTypeRow* Find(const std::vector<MediaTypeRow>& rows, const std::wstring& extension, const GUID& subtype)
{
    auto it = std::find_if(rows.begin(), rows.end(), [&](const MediaTypeRow& row) {
        return row.extension == extension && (!extension.empty() || row.subtype == subtype);
    });
    return it == rows.end() ? nullptr : &*it;
}

// Nothing resets these two, so they count for the whole life of the process that installs the
// sink.
std::atomic<int> loggedLines{0};
std::atomic<bool> loggedTheRefusal{false};

void CountLine(std::string_view line)
{
    ++loggedLines;
    // 0x80070005 is the HRESULT form of ERROR_ACCESS_DENIED: 0x80070000 combined with the Win32
    // code 5.
    if (line == "Failed to write the media type rows, hr=0x80070005")
        loggedTheRefusal = true;
}

// Two graphs of an account that may not write the machine hive: both work, the
// refusal is reported by the writer and logged once.
const test_support::ChildBody kRefusedFirstGraph("refused-first-graph", [](const test_support::ChildArguments&) {
    // The group has to change first: once the user id is no longer root's, the process has lost
    // the right to change its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
        return 10;
    // The sink must be in place before the first graph, or the one line that graph logs would go
    // uncounted.
    SetMediaLogSink(CountLine);
    for (int graph = 0; graph < 2; ++graph) {
        ComPtr<CFilterGraph> manager = MakeComObject<CFilterGraph>();
        OAFilterState state = 0;
        // The timeout of 0 gives the state no time to settle, so a graph without filters has to be
        // running as soon as Run returns.
        if (!manager || manager->Run() != S_OK || manager->GetState(0, &state) != S_OK || state != State_Running)
            return 11;
    }
    // Every logged line is counted, so a repeat from the second graph fails here just as an
    // unrelated message would.
    if (loggedLines != 1 || !loggedTheRefusal)
        return 12;
    if (WriteMediaTypeRows() != ERROR_ACCESS_DENIED)
        return 13;
    return ChildOk;
});

// The graph is made but never run: creating it must be enough to get the rows written.
const test_support::ChildBody kFirstGraph("first-graph", [](const test_support::ChildArguments&) {
    return MakeComObject<CFilterGraph>() ? ChildOk : 10;
});

// GoogleTest builds a new fixture object for each test, so rows seeded by one test are not carried
// into the next through this member.
class MediaTypeRowsTest : public ::testing::Test {
protected:
    folder_test::IsolatedFolders folders_;
};

TEST_F(MediaTypeRowsTest, TheFirstGraphWritesTheMissingRowsAndKeepsTheUsersOwn)
{
    const std::wstring stream = BracedGuidText(MEDIATYPE_Stream);
    // One check-byte group at offset 0, four bytes long, with the mask left empty. The group count
    // checked further down tells whether this value survived.
    ASSERT_EQ(SetMachineText(stream + L"\\" + BracedGuidText(MEDIASUBTYPE_Avi), L"0", L"0,4,,52494646"), ERROR_SUCCESS);
    // Video differs from the Stream type expected of the other extensions, so an overwritten row
    // would show. It has no SubType value, and the writer must not add one: the row is expected
    // back with GUID_NULL.
    ASSERT_EQ(SetMachineText(L"Extensions\\.mkv", L"Media Type", BracedGuidText(MEDIATYPE_Video)), ERROR_SUCCESS);
    {
        // A row whose values a failed write never got.
        RegistryKey empty;
        // An existing key is not yet a row. Unlike .mkv it holds no Media Type value, so the
        // writer has to fill it in, and the table below expects Stream and WAVE.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes\\Media Type\\Extensions\\.wav", 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, empty.Put(), nullptr),
                  ERROR_SUCCESS);
    }
    ASSERT_EQ(kFirstGraph.Run(), ChildOk);

    const auto rows = ReadMediaTypeRows();
    struct Extension {
        const wchar_t* name;
        GUID major;
        GUID subtype;
    };
    // The keys are named with a dot, but the reader gives the extension without it: ".avi" comes
    // back as "avi". A row that has only a major type reads back with GUID_NULL as its subtype.
    const Extension extensions[] = {
        {L"avi", MEDIATYPE_Stream, MEDIASUBTYPE_Avi},
        {L"dat", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1VideoCD},
        {L"vob", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM},
        {L"mp3", MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio},
        {L"wmv", MEDIATYPE_Stream, MEDIASUBTYPE_Asf},
        {L"mp4", MEDIATYPE_Stream, GUID_NULL},
        {L"mkv", MEDIATYPE_Video, GUID_NULL},
        {L"wav", MEDIATYPE_Stream, MEDIASUBTYPE_WAVE},
    };
    for (const Extension& extension : extensions) {
        const MediaTypeRow* row = Find(rows, extension.name, GUID_NULL);
        ASSERT_NE(row, nullptr) << extension.name;
        EXPECT_EQ(row->majorType, extension.major);
        EXPECT_EQ(row->subtype, extension.subtype);
    }

    // MPEG-1 and MPEG-2 files share their names: the pack header types them.
    EXPECT_EQ(Find(rows, L"mpg", GUID_NULL), nullptr);
    EXPECT_EQ(Find(rows, L"mpeg", GUID_NULL), nullptr);

    const MediaTypeRow* avi = Find(rows, L"", MEDIASUBTYPE_Avi);
    ASSERT_NE(avi, nullptr);
    ASSERT_EQ(avi->checkBytes.size(), 1u);
    EXPECT_EQ(avi->checkBytes[0].groups.size(), 1u) << "the user's row is kept";

    const MediaTypeRow* wave = Find(rows, L"", MEDIASUBTYPE_WAVE);
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->majorType, MEDIATYPE_Stream);
    ASSERT_EQ(wave->checkBytes.size(), 1u);
    ASSERT_EQ(wave->checkBytes[0].groups.size(), 2u);
    // In a RIFF file the tag takes bytes 0 to 3 and the length bytes 4 to 7, so the form name
    // starts at 8. The full mask makes all 32 bits count.
    const CheckByteGroup& form = wave->checkBytes[0].groups[1];
    EXPECT_EQ(form.offset, 8);
    EXPECT_EQ(form.value, (std::vector<BYTE>{'W', 'A', 'V', 'E'}));
    EXPECT_EQ(form.mask, (std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0xFF}));

    const MediaTypeRow* audio = Find(rows, L"", MEDIASUBTYPE_MPEG1Audio);
    ASSERT_NE(audio, nullptr);
    ASSERT_EQ(audio->checkBytes.size(), 2u);
    // An MPEG audio frame starts with eleven set bits. The mask 0xFF, 0xE0 keeps the eight bits of
    // the first byte and the top three of the second, leaving the version, layer and protection
    // bits free.
    EXPECT_EQ(audio->checkBytes[1].groups[0].mask, (std::vector<BYTE>{0xFF, 0xE0}));
}

// A first start writes every missing row in one transaction of the machine hive, and a
// start that finds them all writes nothing.
TEST_F(MediaTypeRowsTest, TheMissingRowsLandInOneTransaction)
{
    // This also brings the hive into being, so that there is a change count to start from.
    ASSERT_EQ(SetMachineText(L"Extensions\\.mkv", L"Media Type", BracedGuidText(MEDIATYPE_Video)), ERROR_SUCCESS);
    const std::string hive = folders_.MachineHivePath();
    const std::int64_t before = test_support::DatabaseChangeCounter(hive);
    ASSERT_GT(before, 0);

    ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS);
    // The counter moves by one for all the rows together; a commit for each row would raise it by
    // many.
    EXPECT_EQ(test_support::DatabaseChangeCounter(hive), before + 1);
    const auto rows = ReadMediaTypeRows();
    for (const wchar_t* extension : {L"avi", L"dat", L"vob", L"wav", L"mp3", L"flv", L"asf", L"wmv", L"wma", L"mov",
                                     L"mp4", L"ogg", L"flac", L"ac3", L"dts"})
        EXPECT_NE(Find(rows, extension, GUID_NULL), nullptr) << extension;
    const MediaTypeRow* mkv = Find(rows, L"mkv", GUID_NULL);
    ASSERT_NE(mkv, nullptr);
    EXPECT_EQ(mkv->majorType, MEDIATYPE_Video) << "the row that was there is kept";
    for (const GUID& subtype :
         {MEDIASUBTYPE_Avi, MEDIASUBTYPE_WAVE, MEDIASUBTYPE_MPEG1VideoCD, MEDIASUBTYPE_MPEG1System,
          MEDIASUBTYPE_MPEG2_PROGRAM, MEDIASUBTYPE_Asf, MEDIASUBTYPE_Flv, MEDIASUBTYPE_MPEG1Audio})
        EXPECT_NE(Find(rows, L"", subtype), nullptr) << BracedGuidText(subtype).c_str();

    // With every row now present, the second call must succeed without a commit, so the count
    // stays where the first call left it.
    ASSERT_EQ(WriteMediaTypeRows(), ERROR_SUCCESS);
    EXPECT_EQ(test_support::DatabaseChangeCounter(hive), before + 1);
}

// Numbered values are read in order until one is missing, and an unusable one is passed over
// without ending the scan. Of the values below, 0 and 3 count, 1 has the wrong type, 2 is too
// long, and the missing 4 hides 5. That leaves two check-byte entries.
TEST_F(MediaTypeRowsTest, TheReaderSkipsWhatIsNotARow)
{
    const std::wstring stream = BracedGuidText(MEDIATYPE_Stream);
    const std::wstring row = stream + L"\\" + BracedGuidText(kRowSubtype);
    const DWORD number = 7;
    const std::wstring tooLong(300, L'0');
    ASSERT_EQ(SetMachineText(row, L"0", L"0,2,,4142"), ERROR_SUCCESS);
    ASSERT_EQ(SetMachineValue(row, L"1", REG_DWORD, &number, sizeof(number)), ERROR_SUCCESS);
    ASSERT_EQ(SetMachineText(row, L"2", tooLong), ERROR_SUCCESS);
    ASSERT_EQ(SetMachineText(row, L"3", L"4,1,,43"), ERROR_SUCCESS);
    ASSERT_EQ(SetMachineText(row, L"5", L"after a gap"), ERROR_SUCCESS);
    // A null subtype, or a key name that is no GUID at either level, gives no row at all.
    ASSERT_EQ(SetMachineText(stream + L"\\" + BracedGuidText(GUID_NULL), L"0", L"0,1,,00"), ERROR_SUCCESS);
    ASSERT_EQ(SetMachineText(stream + L"\\not a guid", L"0", L"0,1,,00"), ERROR_SUCCESS);
    ASSERT_EQ(SetMachineText(L"not a guid\\" + BracedGuidText(kRowSubtype), L"0", L"0,1,,00"), ERROR_SUCCESS);
    // An extension needs a readable Media Type: a SubType alone is not enough, nor is a GUID text
    // that breaks off. A missing dot does no harm, so "noDot" is a row under its full name.
    ASSERT_EQ(SetMachineText(L"Extensions\\.none", L"SubType", BracedGuidText(MEDIASUBTYPE_Avi)), ERROR_SUCCESS);
    ASSERT_EQ(SetMachineText(L"Extensions\\.bad", L"Media Type", L"{E436EB83-524F"), ERROR_SUCCESS);
    ASSERT_EQ(SetMachineText(L"Extensions\\noDot", L"Media Type", stream), ERROR_SUCCESS);

    const auto rows = ReadMediaTypeRows();
    ASSERT_EQ(rows.size(), 2u);
    // Rows from the Extensions key come ahead of those found by subtype.
    EXPECT_EQ(rows[0].extension, L"noDot");
    EXPECT_EQ(rows[0].subtype, GUID_NULL);
    EXPECT_EQ(rows[1].subtype, kRowSubtype);
    ASSERT_EQ(rows[1].checkBytes.size(), 2u) << "the number and the long text are skipped; 5 lies past the gap";
    EXPECT_EQ(rows[1].checkBytes[1].groups[0].offset, 4);
}

TEST_F(MediaTypeRowsTest, AnotherAccountsFirstGraphReportsTheRefusalOnceAndFailsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to switch a child to another account";
    // The machine hive exists and belongs to this account.
    ASSERT_EQ(SetMachineText(L"Extensions\\.avi", L"Media Type", BracedGuidText(MEDIATYPE_Stream)), ERROR_SUCCESS);
    EXPECT_EQ(kRefusedFirstGraph.Run(), ChildOk);
    // Only the seeded row is there, so the refused child left no part of its own rows behind.
    EXPECT_EQ(ReadMediaTypeRows().size(), 1u);
}
}
