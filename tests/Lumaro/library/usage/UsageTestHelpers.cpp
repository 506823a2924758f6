/*
 * Starts the host for the usage suites and looks at the result from behind, in the library itself
 * and not through the application object. StoredFor lists a predefined container and keeps the
 * objects of one media id, and StoredValue builds on it to read a single element or attribute.
 */
#include "UsageTestHelpers.h"

#include <fstream>

#include "common/MediaFileTypes.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/NetworkNamespace.h"
#include "upnp/services/ContentLibraryHelpers.h"

namespace usage_test {

void UsageTest::SetUp()
{
    REQUIRE_PRIVATE_NETWORK();
    playlist_test::StartHostWithOwnUdn(host, udn);
}

std::wstring UsageTest::MediaIdOf(const wchar_t* title) const
{
    return udn + L":" + std::to_wstring(services_test::ContentLibrary::Get().Id(title));
}

std::wstring MakePicture(const test_support::TemporaryFolder& folder)
{
    const std::string picture = folder.Path() + "/scene.jpg";
    EXPECT_TRUE(test_support::RunFfmpeg("-f lavfi -i color=c=red:s=32x24 -frames:v 1 " + picture));
    const std::string suffixes = folder.Path() + "/Suffixes.xml";
    // The type table is reduced to the one entry that the picture needs.
    std::ofstream(suffixes) << "<Suffixes><Suffix name=\"jpg\" type=\"picture\" mime=\"image/jpeg\""
                               " prot=\"http-get:*:image/jpeg:*\"/></Suffixes>";
    MediaFileTypes::Init(Utf8ToWide(suffixes), L"");
    return Utf8ToWide(picture);
}

std::vector<std::unique_ptr<MediaObject>> StoredFor(PredefinedContainerNumber container, const std::wstring& mediaId)
{
    services_test::Listing listing =
        services_test::BrowseChildren(std::to_wstring(services_test::ContentLibrary::Get().Predefined(container)));
    std::vector<std::unique_ptr<MediaObject>> found;
    for (auto& object : listing.objects) {
        if (object->GetElementValue(L"upnp:lmrmediaid", L"") == mediaId)
            found.push_back(std::move(object));
    }
    return found;
}

std::wstring StoredValue(PredefinedContainerNumber container, const std::wstring& mediaId, const std::wstring& element,
                         const std::wstring& attribute)
{
    const auto found = StoredFor(container, mediaId);
    // Two records for one media id also give "(none)", so a duplicate fails a comparison just as a
    // missing record does.
    if (found.size() != 1)
        return L"(none)";
    return std::wstring(found.front()->GetElementValue(element, attribute));
}

}
