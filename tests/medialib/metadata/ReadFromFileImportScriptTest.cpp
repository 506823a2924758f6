/*
 * Runs MediaInfo::ReadFromFile with an import script attached and checks what the script can
 * change. TestImportScript turns the two import calls into calls of script functions, and the
 * fixture's Read passes it along with the image cache. The script is first asked whether a file is
 * importable and then gets an object through which it edits the record. The last test carries such
 * records on through ApplyToObject into a store and reads the track back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/LumaroUIExtTypeLibrary.h"
#include "common/MediaFileTypes.h"
#include "idl/LumaroMediaImport.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/MediaInfo.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/StoreResult.h"
#include "medialib/store/StoreTestHelpers.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/script/ScriptEngine.h"
#include "platform/script/ScriptTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/FakeMediaHostHooks.h"

namespace {

// A small import script host: the script's IsImportable and Import are called through
// the script layer, with LumaroUIExt's constants available.
class TestImportScript : public ComObject<DispatchImpl<ILumaroMediaImport, LumaroMediaImportDispatch>> {
public:
    // The type library goes in before the text is parsed and started, so that its constants are
    // known when script code runs. The checks are EXPECT because gtest's ASSERT macros return from
    // the function, which does not work in a constructor.
    explicit TestImportScript(const std::wstring& text)
    {
        RegisterLumaroUIExtTypeLibrary();
        EXPECT_EQ(script.engine->AddTypeLib(LIBID_LumaroUIExt, 1, 0, 0), S_OK);
        EXPECT_EQ(script.Parse(text), S_OK);
        EXPECT_EQ(script.Start(), S_OK);
    }

    HRESULT Init() override { return S_OK; }
    HRESULT Uninit() override { return S_OK; }
    // Writes *pf only when the script call succeeds and its result converts to a boolean;
    // otherwise the caller's value stands. The returned code is that of the call, so a failed
    // conversion alone is not reported.
    HRESULT IsImportable(BSTR bstrFilename, LONG stype, VARIANT_BOOL* pf) override
    {
        Variant result;
        HRESULT hr = script.CallGlobal(L"IsImportable", {Variant(BstrView(bstrFilename)), Variant(stype)}, &result);
        if (SUCCEEDED(hr) && SUCCEEDED(result.ChangeType(VT_BOOL)))
            *pf = result.boolVal;
        return hr;
    }
    // Counts the call before running the script, so a failing Import is counted too. The object is
    // passed as IDispatch, through which the script reaches its members by name.
    HRESULT Import(BSTR bstrFilename, LONG stype, IMediaImportObject* pobj) override
    {
        ++imports;
        Variant result;
        return script.CallGlobal(
            L"Import", {Variant(BstrView(bstrFilename)), Variant(stype), Variant(static_cast<IDispatch*>(pobj))},
            &result);
    }

    ScriptFixture script;
    int imports = 0;
};

// Refuses only audio files ending in ".wav". For other audio it adds a genre if there is none and
// a contributor, and for names containing "custom" a property with an undeclared prefix. For other
// files it replaces what follows the last slash: "/a/notes.txt" gives "/a/cover.jpg".
constexpr const wchar_t* kImportScript = LR"(
function IsImportable(filename, stype) {
    return stype != stypeAudio || !/\.wav$/.test(filename);
}
function Import(filename, stype, obj) {
    if (stype == stypeAudio) {
        var genres = obj.GetProperties("upnp:genre");
        if (genres.Count == 0) genres.AddStringValue("Script Jazz");
        obj.GetProperties("dc:contributor").AddStringValue("Script Person \uD83D\uDE00");
        if (/custom/.test(filename))
            obj.GetProperties("x:custom").AddStringValue("unknown prefix");
    }
    if (stype == stypeOther)
        obj.coverart = filename.replace(/[^\/]*$/, "cover.jpg");
}
)";

// Keeps media files and the tables with the cache in separate folders, so that Suffixes.xml and
// Thumbnail.db do not lie beside the files being read. Fake host hooks take the place of the real
// ones.
class ReadFromFileImportScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(RegisterScriptEngine(), S_OK);
        std::ofstream(data_.Path() + "Suffixes.xml") << R"(<?xml version="1.0"?>
<Suffixes>
  <Suffix name="wav" type="audio" mime="audio/wav" prot="http-get:*:audio/wav:*"/>
  <Suffix name="txt" type="other" mime="text/plain" prot="http-get:*:text/plain:*"/>
</Suffixes>
)";
        // The second table adds to the installed one: ".txt" becomes readable as type "other",
        // while ".mp3" is still typed by the installed table.
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), Utf8ToWide(data_.Path() + "Suffixes.xml"));
        ASSERT_EQ(cache_.Open(Utf8ToWide(data_.Path() + "Thumbnail.db"), 5000), S_OK);
    }

    std::wstring MakeFile(const std::string& name)
    {
        std::ofstream(media_.Path() + name, std::ios::binary) << "some bytes";
        return Utf8ToWide(media_.Path() + name);
    }

    // Returns ReadFromFile's own result, where 1 means the record was filled. The not-media flag
    // is dropped, as these tests do not look at it.
    int Read(const std::wstring& path, MediaInfo* info)
    {
        int notMedia = 0;
        return MediaInfo::ReadFromFile(L"", path, nullptr, info, 0, 0, 0, 0, &cache_, 0, &notMedia, script_.Get());
    }

    folder_test::TemporaryFolder media_;
    folder_test::TemporaryFolder data_;
    ImageCache cache_;
    test_support::FakeMediaHostHooks hooks_;
    test_support::ScopedMediaHostHooks installed_{&hooks_};
    ComPtr<TestImportScript> script_ = MakeComObject<TestImportScript>(kImportScript);
};

TEST_F(ReadFromFileImportScriptTest, LumaroUIExtConstantsAreGlobals)
{
    // Parsed into a script that is already running, so the constants must be visible to code added
    // later as well. Joined by commas, the five values can be compared in one string.
    ASSERT_EQ(script_->script.Parse(L"function Values() { return stypeAudio + ',' + stypeOther + ',' + msptNotMedia + "
                                    L"',' + msptPicture + ',' + srctUser; }"),
              S_OK);
    Variant values;
    ASSERT_EQ(script_->script.CallGlobal(L"Values", {}, &values), S_OK);
    EXPECT_EQ(BstrView(values.bstrVal), L"1,8,-1,7,1");
}

// A "no" from IsImportable skips only Import: the file is still typed as audio, and neither the
// genre nor a contributor is set.
TEST_F(ReadFromFileImportScriptTest, ARefusedFileIsStillReadWithoutImport)
{
    MediaInfo info;
    ASSERT_EQ(Read(MakeFile("take.wav"), &info), 1);
    EXPECT_EQ(script_->imports, 0);
    EXPECT_EQ(info.resource.kind, 1u);
    EXPECT_TRUE(info.genre.empty());
    EXPECT_TRUE(info.extraProperties.empty());
    EXPECT_TRUE(script_->script.site->errors.empty());
}

// The file's bytes hold no tags, so the genre list is empty and the script's value goes in. The
// genre lands in its own field; dc:contributor goes to extraProperties.
TEST_F(ReadFromFileImportScriptTest, ImportChangesTheRecord)
{
    MediaInfo info;
    ASSERT_EQ(Read(MakeFile("song.mp3"), &info), 1);
    EXPECT_EQ(script_->imports, 1);
    EXPECT_EQ(info.genre, L"Script Jazz");
    ASSERT_EQ(info.extraProperties.size(), 1u);
    EXPECT_EQ(info.extraProperties[0].name, L"dc:contributor");
    // The script's surrogate pair must arrive as one character: 0xD83D and 0xDE00 give 0x10000 +
    // 0x3D * 0x400 + 0x200 = 0x1F600.
    EXPECT_EQ(info.extraProperties[0].value, L"Script Person \U0001F600");
    EXPECT_TRUE(script_->script.site->errors.empty());
}

// The path set by the script becomes the record's art although no "cover.jpg" was created.
TEST_F(ReadFromFileImportScriptTest, CoverArtOfAnOtherFileBecomesItsArt)
{
    MediaInfo info;
    ASSERT_EQ(Read(MakeFile("notes.txt"), &info), 1);
    EXPECT_EQ(info.coverArt, Utf8ToWide(media_.Path() + "cover.jpg"));
    EXPECT_EQ(info.artResource.path, info.coverArt);
    EXPECT_EQ(info.upnpClass, L"object.item");
}

TEST_F(ReadFromFileImportScriptTest, TheStoredTrackCarriesWhatTheScriptSet)
{
    store_test::TemporaryFolder folder;
    std::unique_ptr<MediaStore> store;
    ASSERT_EQ(store_test::OpenStore(folder, &store), S_OK);
    store_test::LibraryDatabase db(folder.File("MediaLibrary.db"));
    std::int64_t folderId = -1;
    ASSERT_EQ(store->ImportDidl(store->GetPredefinedContainerId(PredefinedAllMedia),
                                import_test::Didl(L"<container><dc:title>F</dc:title></container>").c_str(), nullptr,
                                &folderId),
              S_OK);

    // The undeclared "x" prefix passes through the reading and ApplyToObject, both of which must
    // succeed; only the store's import turns it down.
    struct Case {
        const char* file;
        HRESULT imported;
    } cases[] = {{"song.mp3", S_OK}, {"custom.mp3", STORE_E_UNDECLARED_PREFIX}};
    for (const Case& test : cases) {
        MediaInfo info;
        ASSERT_EQ(Read(MakeFile(test.file), &info), 1) << test.file;
        MediaObject object;
        ASSERT_EQ(MediaInfo::ApplyToObject(object, info, 1, -1), S_OK) << test.file;
        std::int64_t id = -1;
        ASSERT_EQ(store->ImportDidl(folderId, nullptr, &object, &id), test.imported) << test.file;
        if (FAILED(test.imported))
            continue;
        std::unique_ptr<MediaObject> stored;
        ASSERT_EQ(library_test::LoadStoredObject(*store, db, id, LoadRequest{}, &stored), S_OK);
        EXPECT_EQ(stored->GetElementValue(L"upnp:genre", L""), L"Script Jazz");
        EXPECT_EQ(stored->GetElementValue(L"dc:contributor", L""), L"Script Person \U0001F600");
    }
}

} // namespace
