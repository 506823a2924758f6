/*
 * Drives the application object from script code and compares what the scripts get back as text.
 * The fixture creates the object, then loads a handful of small script functions; the test calls
 * these by name with Variant arguments. A failing method is caught inside the script and comes
 * back as its error number, so good and bad input go through the same path.
 */
#include "AppObjectTestHelpers.h"
#include "AppTestHost.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/text/Utf.h"

#include <gtest/gtest.h>

namespace {

// Scripts reach the application as the named item "lumaro", with the type library's
// constants.
class AppObjectScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The object has to exist before the script is loaded, since the functions reach it as
        // lumaro.
        ASSERT_EQ(host.CreateResult(), S_OK);
        // call() returns a thrown error's number as an ordinary result. Only tracks() and
        // seconds() go through it; an error in the others makes CallScript fail.
        ASSERT_EQ(host.LoadScript(
                      L"function call(f, a) { try { return f(a); } catch (e) { return e.number; } }\n"
                      L"function paths() { return lumaro.GetApplicationPath() + '|' +"
                      L"    lumaro.GetUserDataPath() + '|' + lumaro.Version; }\n"
                      L"function escape(t) { return lumaro.EscapeUPnPString(t); }\n"
                      L"function quote(t) { return lumaro.QuoteXPathString(t); }\n"
                      L"function tracks(t) { return call(function (x) { return lumaro.GetTrackCountFromTOC(x); }, "
                      L"t); }\n"
                      L"function seconds(t) { return call(function (x) { return lumaro.GetTotalTimeFromTOC(x); }, "
                      L"t); }\n"
                      L"function constants() { return [mmNone, mmFolder, autoplaylistNil, autoplaylistNewVideo,"
                      L"    dtypeUnknown, dtypeDisk].join(','); }\n"),
                  S_OK);
    }

    // Converts any result to text, so the number 3 is compared as "3". A failed call is reported
    // with the function's name.
    std::wstring Text(const wchar_t* function, std::vector<Variant> arguments = {})
    {
        HRESULT hr = E_FAIL;
        Variant result = host.CallScript(function, std::move(arguments), &hr);
        EXPECT_EQ(hr, S_OK) << function;
        EXPECT_EQ(result.ChangeType(VT_BSTR), S_OK);
        return std::wstring(BstrView(result.bstrVal));
    }

    folder_test::IsolatedFolders folders;
    app_test::AppTestHost host{folders.DataFolder()};
};

TEST_F(AppObjectScriptTest, ScriptsReadPathsTextsAndTablesOfContents)
{
    EXPECT_EQ(Text(L"paths"), L"/opt/lumaro/|" + Utf8ToWide(folders.DataFolder()) + L"|4.2.0505");
    EXPECT_EQ(Text(L"escape", {Variant(L"a\"b\\c")}), L"a\\\"b\\\\c");
    EXPECT_EQ(Text(L"constants"), L"0,1,-1,7,0,4");
    // An XPath 1.0 literal has no escape for its own quote mark, so text holding both kinds is the
    // hard case. The value libxml2 reads back is compared, not the form of the quoting.
    for (const std::wstring text : {L"", L"''", L"say \"hi\"", L"it's \"both\""})
        EXPECT_EQ(EvaluateXPath(Text(L"quote", {Variant(text)})), text) << Text(L"quote", {Variant(text)});

    // "3+96+4B12+9C40+D2F0" as the dump scripts get: 3 tracks, 0xD2F0 frames.
    std::wstring toc;
    // Writes each character as two hex bytes, low byte first: "3" gives 33-00 and "+" gives 2B-00,
    // joined as 33-00-2B-00.
    for (wchar_t c : std::wstring(L"3+96+4B12+9C40+D2F0")) {
        wchar_t pair[8];
        std::swprintf(pair, 8, L"%02X-00", static_cast<unsigned>(c));
        toc += (toc.empty() ? L"" : L"-") + std::wstring(pair);
    }
    EXPECT_EQ(Text(L"tracks", {Variant(toc)}), L"3");
    // A CD has 75 frames a second: 0xD2F0 is 54000 frames, which makes 720 seconds.
    EXPECT_EQ(Text(L"seconds", {Variant(toc)}), std::to_wstring(0xD2F0 / 75));
    // The script sees the error as a signed 32-bit number, so E_INVALIDARG is expected as
    // -2147024809.
    const std::wstring invalid = std::to_wstring(static_cast<LONG>(E_INVALIDARG));
    // The first two end in the middle of a two-byte character; the third lacks the dash between 00
    // and 2B.
    for (const wchar_t* bad : {L"33-00-2B", L"33", L"33-002B-00"}) {
        EXPECT_EQ(Text(L"tracks", {Variant(bad)}), invalid) << bad;
        EXPECT_EQ(Text(L"seconds", {Variant(bad)}), invalid) << bad;
    }
}

} // namespace
