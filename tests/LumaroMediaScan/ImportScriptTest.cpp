/*
 * Feeds small import scripts to a SessionScript and checks the answers, the log text and the
 * moments at which Init and Uninit run. Most tests go through Load, which writes the script into
 * the launcher's install folder, reads it back and hands text and path to the site. Answers then
 * come from the site's import object, while alerts and script errors are looked up in the
 * launcher's log. The script engine has to be registered before a load, and Uninit runs only at
 * Close, so tests that look for its output close the site first.
 */
#include <gtest/gtest.h>

#include "LumaroMediaScan/SessionScript.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "common/ProgramNames.h"
#include "common/TraceLog.h"
#include "platform/script/ScriptEngine.h"
#include "platform/text/Utf.h"
#include "support/ScannerLauncher.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using test_support::ScannerLauncher;

// The session's script site in this process: the launcher lends its folders and
// switches the scanner's log on, which this process then writes.
class ImportScriptTest : public ::testing::Test {
protected:
    // A failed registration is fatal here, so googletest skips the test body but still runs
    // TearDown.
    void SetUp() override
    {
        ASSERT_EQ(RegisterScriptEngine(), S_OK);
        RegisterLumaroUIExtTypeLibrary();
        StartTracing(ProgramName::Scanner);
    }

    // Some tests have already closed the site themselves, so Close must bear a second call.
    void TearDown() override { site_.Close(); }

    // Writes the install folder's "ImportScript.js" and loads it as the session does.
    HRESULT Load(const std::string& text)
    {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next line reads it. An earlier script is truncated, so a test may
        // call Load repeatedly.
        std::ofstream(launcher_.InstallFolder() + "ImportScript.js", std::ios::binary) << text;
        return site_.Load(SessionScript::ReadText(ScriptPath()), ScriptPath());
    }

    std::wstring ScriptPath() const { return Utf8ToWide(launcher_.InstallFolder() + "ImportScript.js"); }

    // IsImportable of the loaded script for an audio file, starting from start.
    VARIANT_BOOL AskImportable(VARIANT_BOOL start, HRESULT* hr = nullptr)
    {
        // The answer is seeded with start, so a caller can tell a value the script site wrote from
        // one it left alone. Needs a loaded script: after a syntax error ImportObject() is null
        // and this would dereference it.
        Bstr name(L"/m/a.mp3");
        VARIANT_BOOL answer = start;
        const HRESULT result = site_.ImportObject()->IsImportable(name.Get(), 1, &answer);
        if (hr)
            *hr = result;
        return answer;
    }

    std::string Log() const { return launcher_.LogText(); }

    ScannerLauncher launcher_{LUMARO_MEDIASCAN_PROGRAM};
    SessionScript site_;
};

// Booleans and numbers are converted, and a function that returns nothing counts as false. A
// string leaves the answer as it was: 'yes' keeps TRUE from TRUE and FALSE from FALSE, which is
// why it appears with both starts. A throw also keeps the start value, but the call returns a
// failure code.
TEST_F(ImportScriptTest, IsImportableAnswersBecomeBooleans)
{
    struct Row {
        const char* body;
        VARIANT_BOOL start;
        VARIANT_BOOL expected;
        bool fails;
    };
    const Row rows[] = {
        {"return true;", VARIANT_FALSE, VARIANT_TRUE, false},
        {"return 1;", VARIANT_FALSE, VARIANT_TRUE, false},
        {"return 0;", VARIANT_TRUE, VARIANT_FALSE, false},
        {"return 'yes';", VARIANT_TRUE, VARIANT_TRUE, false},
        {"return 'yes';", VARIANT_FALSE, VARIANT_FALSE, false},
        {"", VARIANT_TRUE, VARIANT_FALSE, false},
        {"throw new Error('refused');", VARIANT_TRUE, VARIANT_TRUE, true},
        {"throw new Error('refused');", VARIANT_FALSE, VARIANT_FALSE, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        // The arguments arrive in script order: a wrong order throws a different error.
        ASSERT_EQ(
            Load(std::string("function IsImportable(filename, stype) {\n"
                             "  if (filename !== '/m/a.mp3' || stype !== stypeAudio) throw new Error('order');\n  ")
                 + row.body + "\n}\n"),
            S_OK);
        HRESULT hr = S_OK;
        EXPECT_EQ(AskImportable(row.start, &hr), row.expected);
        EXPECT_EQ(FAILED(hr), row.fails);
    }
    // Read once after all rows, since the log gathers the errors of every load in this test.
    const std::string log = Log();
    EXPECT_NE(log.find("refused"), std::string::npos);
    EXPECT_EQ(log.find("order"), std::string::npos);
}

TEST_F(ImportScriptTest, AScriptWithOnlyImportIsNeverAskedAndInitCallsNothing)
{
    // The alert inside Import would leave "imported" in the log if anything ran it. Init and
    // Uninit are not defined by this script, yet calling them below must still return S_OK.
    ASSERT_EQ(Load("function Import(filename, stype, obj) { host.alert('imported'); }\n"), S_OK);
    ILumaroMediaImport* script = site_.ImportObject();
    EXPECT_EQ(AskImportable(VARIANT_FALSE), VARIANT_FALSE);
    EXPECT_EQ(script->Init(), S_OK);
    EXPECT_EQ(script->Uninit(), S_OK);
    EXPECT_EQ(Log().find("imported"), std::string::npos);
}

TEST_F(ImportScriptTest, AnInitThatThrowsIsLoggedWithItsLineAndTheSessionGoesOn)
{
    ASSERT_EQ(Load("function IsImportable() { return true; }\n"
                   "function Init() {\n"
                   "  throw new Error('broken init');\n"
                   "}\n"),
              S_OK);
    EXPECT_TRUE(site_.IsLoaded());
    // Starting from FALSE, only a real call into the script can turn the answer to TRUE.
    EXPECT_EQ(AskImportable(VARIANT_FALSE), VARIANT_TRUE);
    const std::string log = Log();
    EXPECT_NE(log.find("broken init"), std::string::npos) << log;
    EXPECT_NE(log.find(launcher_.InstallFolder() + "ImportScript.js\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("line 3, pos 1\r\n"), std::string::npos) << log;
}

TEST_F(ImportScriptTest, WithoutAPathAnErrorNamesTheScriptText)
{
    // This text goes straight to the site without a file. With an empty path the log has no file
    // to name, so it quotes the whole script instead.
    const std::wstring text = L"function Init() {\n  throw new Error('no path');\n}\n";
    ASSERT_EQ(site_.Load(text, L""), S_OK);
    const std::string log = Log();
    EXPECT_NE(log.find(WideToUtf8(text)), std::string::npos) << log;
    EXPECT_NE(log.find("line 2, pos 1"), std::string::npos) << log;
}

// S_FALSE is a success code, so FAILED() would not notice this outcome; a caller has to compare
// with S_OK or ask IsLoaded().
TEST_F(ImportScriptTest, ASyntaxErrorFailsTheLoadAndRunsNeitherInitNorUninit)
{
    EXPECT_EQ(Load("function Init() { host.alert('init'); }\n"
                   "function Uninit() { host.alert('uninit'); }\n"
                   "function (\n"),
              S_FALSE);
    EXPECT_FALSE(site_.IsLoaded());
    EXPECT_EQ(site_.ImportObject(), nullptr);
    // Closed before the log is read, so that an Uninit run by mistake would show up. Alerts are
    // logged behind "Lumaro Importer", so the absence of that prefix covers both functions.
    site_.Close();
    const std::string log = Log();
    EXPECT_NE(log.find("line 3, pos 1"), std::string::npos) << log;
    EXPECT_EQ(log.find("Lumaro Importer"), std::string::npos) << log;
}

// The script is optional: none is no failure, one that cannot be read is logged.
TEST_F(ImportScriptTest, AMissingOrUnreadableScriptLoadsEmpty)
{
    const std::string failed = "Failed to open " + launcher_.InstallFolder() + "ImportScript.js";
    EXPECT_EQ(site_.Load(SessionScript::ReadText(ScriptPath()), ScriptPath()), S_OK);
    EXPECT_EQ(AskImportable(VARIANT_FALSE), VARIANT_FALSE);
    EXPECT_EQ(Log().find(failed), std::string::npos) << Log();

    // A folder under the script's name makes the path exist while it cannot be read as a file,
    // which separates this case from the missing script above.
    std::filesystem::create_directory(launcher_.InstallFolder() + "ImportScript.js");
    EXPECT_EQ(site_.Load(SessionScript::ReadText(ScriptPath()), ScriptPath()), S_OK);
    EXPECT_EQ(AskImportable(VARIANT_FALSE), VARIANT_FALSE);
    EXPECT_NE(Log().find(failed), std::string::npos) << Log();
}

// Init already runs inside Load, whereas "bye" may appear only after Close. The null alert must
// write no line at all; an empty one would show as the prefix followed directly by the line end.
TEST_F(ImportScriptTest, HostAlertsFoldersConstantsAndUninit)
{
    ASSERT_EQ(Load("function Init() {\n"
                   "  host.alert(null);\n"
                   "  host.alert('x');\n"
                   "  host.alert('app=' + host.GetApplicationPath());\n"
                   "  host.alert('data=' + host.GetUserDataPath());\n"
                   "  host.alert('constants ' + (stypeAudio === 1 && msptPicture === 7));\n"
                   "}\n"
                   "function Uninit() { host.alert('bye'); }\n"),
              S_OK);
    EXPECT_EQ(Log().find("bye"), std::string::npos);
    site_.Close();
    const std::string log = Log();
    EXPECT_NE(log.find(" Lumaro Importer: x\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Lumaro Importer: \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Lumaro Importer: app=" + launcher_.InstallFolder() + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Lumaro Importer: data=" + launcher_.DataFolder() + "\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Lumaro Importer: constants true\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Lumaro Importer: bye\r\n"), std::string::npos) << log;
}

TEST_F(ImportScriptTest, InitBrowsesTheLibraryThroughHostDatabase)
{
    // The database is opened before the load because Init uses host.database at once.
    ASSERT_EQ(site_.OpenDatabase(launcher_.WideDataFolder()), S_OK);
    ComPtr<ILumaroDatabase> database;
    ASSERT_EQ(site_.get_database(&database), S_OK);
    ComPtr<ILumaroDBResult> root;
    Bstr id(L"0"), filter(L"*"), sort(L"");
    ASSERT_EQ(database->BrowseObjects(id.Get(), VARIANT_TRUE, filter.Get(), sort.Get(), 0, 0, &root), S_OK);
    // The expected count comes from the same query made directly, so the test does not depend on
    // how many objects a new library holds. The script below must pass the same arguments.
    LONG count = -1;
    ASSERT_EQ(root->get_Count(&count), S_OK);

    ASSERT_EQ(Load("function Init() {\n"
                   "  var children = host.database.BrowseObjects('0', true, '*', '', 0, 0);\n"
                   "  host.alert('objects ' + children.Count);\n"
                   "}\n"),
              S_OK);
    EXPECT_NE(Log().find("Lumaro Importer: objects " + std::to_string(count) + "\r\n"), std::string::npos);
}

TEST_F(ImportScriptTest, ItemInfoGivesTheHostInAnyCase)
{
    ComPtr<IUnknown> item;
    EXPECT_EQ(site_.GetItemInfo(L"HOST", SCRIPTINFO_IUNKNOWN, &item, nullptr), S_OK);
    ComPtr<ILumaroMediaImportHost> host;
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->QueryInterface(ILumaroMediaImportHost::Iid, reinterpret_cast<void**>(&host)), S_OK);
    // An unknown name is not an error: the call succeeds and hands back a null item.
    EXPECT_EQ(site_.GetItemInfo(L"other", SCRIPTINFO_IUNKNOWN, &item, nullptr), S_OK);
    EXPECT_EQ(item, nullptr);
    // A deliberately meaningless non-null pointer, never dereferenced: it shows that GetItemInfo
    // clears the output even when it fails.
    ITypeInfo* typeInfo = reinterpret_cast<ITypeInfo*>(&site_);
    EXPECT_EQ(site_.GetItemInfo(L"host", SCRIPTINFO_ITYPEINFO, nullptr, &typeInfo), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(typeInfo, nullptr);
}

} // namespace
