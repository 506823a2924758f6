// Streaming paths ("/R<resource id><extension>") resolved to the files behind them.
#include "common/MediaFileTypes.h"
#include "medialib/store/ImageCache.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "platform/text/Utf.h"
#include "support/StreamBytes.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace services_test;

namespace {

// The streaming path of an object's resource ("/R15.mp3"), as the resource URL names it.
std::wstring StreamingPath(const std::wstring& title)
{
    ContentLibrary& library = ContentLibrary::Get();
    const ServerAddressRecord addresses{5555, {0x0100007F}};
    library_test::ObjectCollector collector;
    ULONG total = 0;
    ULONG returned = 0;
    ULONG updateId = 0;
    // Browsing the object's own metadata gives one object. The address makes its resource an
    // absolute URL, from which the prefix is cut again below.
    EXPECT_EQ(S_OK,
              library.Directory()->Browse(&addresses, std::to_wstring(library.Id(title)), TRUE, FALSE,
                                          ubfBrowseMetadata, std::nullopt, {}, 0, 0, &total, &returned, &updateId,
                                          &collector, nullptr, nullptr));
    // An object that was not found or has no resource gives an empty path, which the callers check
    // for before they use it.
    if (collector.objects.size() != 1 || !collector.objects[0]->FindElement(L"res"))
        return {};
    const std::wstring url = collector.objects[0]->FindElement(L"res")->value.GetText();
    const std::wstring prefix = L"http://127.0.0.1:5555/media";
    EXPECT_TRUE(url.starts_with(prefix)) << url;
    return url.substr(prefix.size());
}

struct Resolved {
    HRESULT hr = E_FAIL;
    std::wstring path;
    std::wstring mime;
    ComPtr<IStream> stream;
};

Resolved Resolve(const std::wstring& path)
{
    // The file-type table that the media server loads at start-up.
    static const bool typesLoaded = [] {
        // The initialiser of a static runs once, so the table is loaded for the first path and
        // kept for the rest of the process.
        MediaFileTypes::Init(Utf8ToWide(LUMARO_SOURCE_DIR "/Suffixes.xml"), L"");
        return true;
    }();
    EXPECT_TRUE(typesLoaded);
    Resolved resolved;
    resolved.hr =
        ContentLibrary::Get().Directory()->ResolveResource(path, &resolved.path, &resolved.stream, &resolved.mime);
    return resolved;
}

}

TEST(ResolveResourceTest, PathsNameTheSharedFilesOnly)
{
    ContentLibrary& library = ContentLibrary::Get();
    const std::wstring bells = StreamingPath(L"Bells");
    ASSERT_TRUE(bells.starts_with(L"/R") && bells.ends_with(L".mp3")) << bells;
    // Drops "/R" in front and ".mp3" at the end, six characters in all: "/R15.mp3" has eight, so
    // two are taken from position 2, giving "15".
    const std::wstring number = bells.substr(2, bells.size() - 6);

    const Resolved upper = Resolve(L"/R" + number + L".MP3");
    ASSERT_EQ(S_OK, upper.hr);
    EXPECT_EQ(Utf8ToWide(library.MediaPath("bells.mp3")), upper.path);
    EXPECT_EQ(L"audio/mpeg", upper.mime);
    // The percent-encoded "/" and "." have to be decoded before the path is taken apart.
    EXPECT_EQ(S_OK, Resolve(L"%2FR" + number + L"%2Emp3").hr);

    const std::wstring secret = StreamingPath(L"Secret");
    ASSERT_FALSE(secret.empty());
    // Refused in turn: a suffix that does not fit the file, a wrong letter, no leading slash, an
    // id that is not a number, no suffix, and the well-formed path of the unshared track. One
    // entry is spelled out as std::wstring because the loop needs all entries to have one type.
    for (const std::wstring& path : {L"/R" + number + L".ogg", L"/X" + number + L".mp3", L"R" + number + L".mp3",
                                     std::wstring(L"/Rabc.mp3"), L"/R" + number, secret}) {
        SCOPED_TRACE(testing::Message() << path);
        EXPECT_EQ(E_INVALIDARG, Resolve(path).hr);
    }
}

TEST(ResolveResourceTest, APictureGoneFromTheDiskComesFromTheCache)
{
    ContentLibrary& library = ContentLibrary::Get();
    const std::wstring dunes = StreamingPath(L"Dunes");
    ASSERT_FALSE(dunes.empty());
    const std::string file = library.MediaPath("dunes.jpg");
    ImageCache* cache = ImageCache::ForCurrentThread();
    ASSERT_NE(nullptr, cache);
    ComPtr<IStream> picture;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &picture));
    const std::string bytes = "cached picture bytes";
    ASSERT_EQ(S_OK, picture->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr));
    // The entry is filed under the path of the picture's file, the same file that is then removed
    // from the disk.
    ASSERT_EQ(S_OK, cache->Put(Utf8ToWide(file), false, 0, static_cast<DWORD>(bytes.size()), picture.Get()));
    ASSERT_EQ(0, std::remove(file.c_str()));

    const Resolved resolved = Resolve(dunes);
    ASSERT_EQ(S_OK, resolved.hr);
    EXPECT_EQ(L"image/jpeg", resolved.mime);
    ASSERT_TRUE(resolved.stream);
    // The file is gone by now, so these bytes have to come from the cache. They are not a JPEG
    // either, so the type above cannot have been worked out from the content.
    EXPECT_EQ(bytes, test_support::ReadWholeStream(resolved.stream.Get()));
}
