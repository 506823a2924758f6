// Library failures as the ContentDirectory errors a control point sees, in the server
// role (the action's result, which the host turns into a fault) and the in-process
// role (the sink's OnError).
#include "medialib/store/ImportTestHelpers.h"
#include "medialib/store/PredefinedContainers.h"
#include "upnp/UpnpValueTyped.h"
#include "upnp/services/ContentLibraryHelpers.h"
#include "upnp/soap/CdsActions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace services_test;

namespace {

// The HRESULT of a ContentDirectory error code.
HRESULT Upnp(int code)
{
    return UpnpErrorForService(usiContentDirectory, code);
}

// The line RecordingSink writes for a failure, so the two formats must stay in step. The cast
// makes the signed HRESULT print as plain hex digits: E_FAIL gives "error 0x80004005". That is 16
// characters, well within the buffer.
std::wstring ErrorLine(HRESULT hr)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"error 0x%08X", static_cast<unsigned>(hr));
    return text;
}

// An empty text must parse too, because the case that adds a resource passes an empty current
// value.
UpnpTagValueList Tags(const std::wstring& text)
{
    UpnpTagValueList list;
    EXPECT_EQ(S_OK, UpnpTagValues::Parse(text, list));
    return list;
}

// Captures by copy, since the function runs long after the arguments are gone. The cast is
// unchecked, so a case must pair this with uaiBrowse; the same holds for the other fill functions
// and their actions.
std::function<void(UpnpAction&)> Browse(const std::wstring& id, UpnpBrowseFlag flag)
{
    return [=](UpnpAction& action) {
        auto& browse = static_cast<CdsBrowseAction&>(action);
        browse.objectId = id;
        browse.browseFlag = flag;
    };
}

std::function<void(UpnpAction&)> Update(const std::wstring& id, const std::wstring& current,
                                        const std::wstring& replacement)
{
    // The tag lists are parsed when the case runs and not when the table is built, so a parsing
    // failure is reported under that case's name.
    return [=](UpnpAction& action) {
        auto& update = static_cast<CdsUpdateObjectAction&>(action);
        update.objectId = id;
        update.currentTagValue = Tags(current);
        update.newTagValue = Tags(replacement);
    };
}

// Fills the element text, the form in which a peer sends it. An in-process caller can hand over a
// built object instead, as the test of accepted art does.
std::function<void(UpnpAction&)> Create(const std::wstring& container, const std::wstring& elements)
{
    return [=](UpnpAction& action) {
        auto& create = static_cast<CdsCreateObjectAction&>(action);
        create.containerId = container;
        create.elements.text = ItemDidl(elements);
    };
}

}

TEST(ContentErrorsTest, LibraryFailuresBecomeContentDirectoryErrors)
{
    ContentLibrary& library = ContentLibrary::Get();
    const std::wstring snow = std::to_wstring(library.Id(L"Snow"));
    const std::wstring songs = std::to_wstring(library.Id(L"Songs"));
    const std::wstring missing = L"999999";
    struct Case {
        const char* name;
        UpnpActionId action;
        std::function<void(UpnpAction&)> fill;
        HRESULT expected;
        // Defaults to true so that most cases can leave it out. It is false where the refusal
        // depends on the caller being a peer, such as an unshared object or a local file path.
        bool inProcessToo = true;
    };
    // A missing id gives 701 when its metadata is asked for but 710 when its children are, since
    // the second request names a container. An unshared object gives the same 710 as a missing
    // one, so the answer does not tell a peer that it exists.
    const Case cases[] = {
        {"metadata of a missing object", uaiBrowse, Browse(missing, ubfBrowseMetadata), Upnp(701)},
        {"children of a missing container", uaiBrowse, Browse(missing, ubfBrowseDirectChildren), Upnp(710)},
        {"children of an unshared object", uaiBrowse,
         Browse(std::to_wstring(library.Id(L"Secret")), ubfBrowseDirectChildren), Upnp(710), false},
        {"criteria that are not one query", uaiSearch,
         [](UpnpAction& action) {
             // Two comparisons stand side by side with no operator joining them, so they do not
             // form a single query. They are put into the list directly and do not pass through
             // the criteria parser.
             auto& search = static_cast<CdsSearchAction&>(action);
             search.containerId = L"0";
             search.searchCriteria.push_back({L"dc:title", L"", L"Snow", usoEqual, -1});
             search.searchCriteria.push_back({L"dc:title", L"", L"Wall", usoEqual, -1});
         },
         Upnp(708)},
        {"destroying a predefined container", uaiDestroyObject,
         [&](UpnpAction& action) {
             static_cast<CdsDestroyObjectAction&>(action).objectId =
                 std::to_wstring(library.Predefined(PredefinedMusic));
         },
         Upnp(711)},
        {"lists of different lengths", uaiUpdateObject,
         Update(snow, L"<dc:title>Snow</dc:title>", L"<dc:title>A</dc:title>,<dc:title>B</dc:title>"), Upnp(706)},
        {"an unknown current value", uaiUpdateObject,
         Update(snow, L"<dc:title>Sleet</dc:title>", L"<dc:title>Hail</dc:title>"), Upnp(702)},
        {"a new value of another property", uaiUpdateObject,
         Update(snow, L"<dc:title>Snow</dc:title>", L"<upnp:genre>Hail</upnp:genre>"), Upnp(703)},
        {"updating a missing object", uaiUpdateObject,
         Update(missing, L"<dc:title>Snow</dc:title>", L"<dc:title>Hail</dc:title>"), Upnp(701)},
        {"a peer's resource naming a local file", uaiCreateObject,
         Create(songs, L"<dc:title>Leak</dc:title><res>/etc/passwd</res>"), Upnp(712), false},
        {"a peer's album art naming a local file", uaiCreateObject,
         Create(songs, L"<dc:title>Leak</dc:title><upnp:albumArtURI>/home/x/a.jpg</upnp:albumArtURI>"), Upnp(712),
         false},
        {"a peer updating a resource to a local file", uaiUpdateObject, Update(snow, L"", L"<res>/etc/shadow</res>"),
         Upnp(712), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fill function may run twice, once per role and each time on a new action, so it must
        // not use up what it captured.
        EXPECT_EQ(c.expected, RunServerRole(c.action, c.fill).hr);
        if (c.inProcessToo) {
            const InProcessAnswer answer = RunInProcess(c.action, c.fill);
            EXPECT_EQ(c.expected, answer.hr);
            // Compares the whole list of calls: the error must be the only thing the sink hears,
            // with no object or count before it.
            EXPECT_EQ(std::vector<std::wstring>{ErrorLine(c.expected)}, answer.calls);
        }
    }
    // A refusal must also leave the library unchanged. "Leak" would come from a refused create and
    // "Hail" from a refused update, and the last search looks for the refused resource path.
    EXPECT_TRUE(SearchLibrary(L"dc:title = \"Leak\"").objects.empty());
    EXPECT_TRUE(SearchLibrary(L"dc:title = \"Hail\" or upnp:genre = \"Hail\"").objects.empty());
    EXPECT_TRUE(SearchLibrary(L"res = \"/etc/shadow\"").objects.empty());
}

TEST(ContentErrorsTest, HttpArtFromAPeerAndAnyArtInProcessAreAccepted)
{
    ContentLibrary& library = ContentLibrary::Get();
    const std::wstring songs = std::to_wstring(library.Id(L"Songs"));
    // The scheme is in capitals on purpose: a peer's art address must be recognised whatever its
    // case, or this create would be refused with 712 as a local path is.
    const ServerAnswer peer = RunServerRole(
        uaiCreateObject,
        Create(songs, L"<dc:title>Web Art</dc:title><upnp:albumArtURI>HTTPS://127.0.0.1/a.jpg</upnp:albumArtURI>"));
    ASSERT_EQ(S_OK, peer.hr);
    // The answer carries the new object as its Result and its id.
    ASSERT_EQ(1u, peer.calls.size());
    const Listing created = SearchLibrary(L"dc:title = \"Web Art\"");
    ASSERT_EQ(1u, created.objects.size());
    // The id the peer was told must be the id the library really stored, so it is checked against
    // an independent search.
    EXPECT_EQ(L"create " + created.objects[0]->objectId.GetText(), peer.calls[0]);
    EXPECT_NE(std::string::npos, peer.body.find("Web Art"));
    // The same kind of local path that gives a peer 712 is accepted here, because the caller runs
    // in this process. The elements are passed as an object and not as DIDL text.
    const InProcessAnswer local = RunInProcess(uaiCreateObject, [&](UpnpAction& action) {
        auto& create = static_cast<CdsCreateObjectAction&>(action);
        create.containerId = songs;
        std::vector<std::unique_ptr<MediaElement>> elements;
        elements.push_back(import_test::MakeElement(L"dc:title", L"Local Art"));
        elements.push_back(import_test::MakeElement(L"upnp:albumArtURI", L"/home/x/a.jpg"));
        create.elements.object = import_test::MakeObject(false, L"object.item", std::move(elements));
    });
    EXPECT_EQ(S_OK, local.hr);
    EXPECT_EQ(1u, SearchLibrary(L"dc:title = \"Local Art\"").objects.size());
}
