/*
 * Builds one small media library for the whole test process and runs requests against it by three
 * routes. Tests can call the directory service directly and collect a listing, or run an action in
 * the server role or the in-process role. The server route writes the answer as text and then
 * feeds that text to a second action, so both the writing and the reading side are exercised. The
 * in-process route sends objects straight to a recording sink. All routes share the same store, so
 * an object that one test creates stays visible to the tests after it.
 */
#include "upnp/services/ContentLibraryHelpers.h"

#include "avvocab/UpnpSearchCriteria.h"
#include "medialib/store/LibraryTestHelpers.h"
#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/PredefinedContainers.h"
#include "platform/text/Utf.h"
#include "upnp/UpnpError.h"
#include "upnp/services/MediaServerServices.h"
#include "upnp/soap/CdsResultAction.h"

#include <gtest/gtest.h>

#include <fstream>

namespace services_test {

namespace {

constexpr wchar_t kTrack[] = L"object.item.audioItem.musicTrack";
constexpr wchar_t kMp3Protocol[] = L"http-get:*:audio/mpeg:*";

struct ActionDeleter {
    void operator()(UpnpAction* action) const { delete action; }
};
using ActionPointer = std::unique_ptr<UpnpAction, ActionDeleter>;

// The table's factory takes no cancel token, so Browse and Search are built directly when there is
// one. For other actions a token is silently left out.
ActionPointer CreateAction(UpnpActionId id, UpnpResponder* responder, ICancelToken* cancel = nullptr)
{
    const UpnpActionRow& row = UpnpActionTable::Row(id);
    const auto service = static_cast<UpnpServiceIndex>(row.service);
    if (cancel && id == uaiBrowse)
        return ActionPointer(new CdsBrowseAction(responder, id, service, cancel));
    if (cancel && id == uaiSearch)
        return ActionPointer(new CdsSearchAction(responder, id, service, cancel));
    UpnpAction* action = nullptr;
    EXPECT_EQ(S_OK, row.factory(&action, responder, id, service));
    return ActionPointer(action);
}

// The returned pointer is borrowed from the shared library. The first call may build that library.
IUnknown* ServiceOf(UpnpActionId id)
{
    ContentLibrary& library = ContentLibrary::Get();
    if (UpnpActionTable::Row(id).service == usiConnectionManager)
        return library.Manager();
    return library.Directory();
}

}

// The pointer is set before Build runs, so a failed build is reported once and not tried again;
// later callers get the same partly built library.
ContentLibrary& ContentLibrary::Get()
{
    static std::unique_ptr<ContentLibrary> library;
    if (!library) {
        library.reset(new ContentLibrary);
        const bool built = library->Build();
        EXPECT_TRUE(built);
    }
    return *library;
}

MediaStore& ContentLibrary::Store() const
{
    MediaStore* store = nullptr;
    EXPECT_EQ(S_OK, GetMediaStoreByIndex(0, &store));
    return *store;
}

// The slash matters because the fuzz library and this one both hand the folder over as a prefix
// for file names.
std::wstring ContentLibrary::DataFolder() const
{
    return Utf8ToWide(folder_.Path()) + L"/";
}

std::string ContentLibrary::MediaPath(const std::string& name) const
{
    return folder_.File(name);
}

// Knows only the titles that went through Add. Objects created by an action have to be found with
// a search, and an unknown title gives -1.
std::int64_t ContentLibrary::Id(const std::wstring& title) const
{
    const auto found = ids_.find(title);
    return found == ids_.end() ? -1 : found->second;
}

std::int64_t ContentLibrary::Predefined(int number) const
{
    return Store().GetPredefinedContainerId(number);
}

// Category containers come from the properties of imported objects and not from Add, so their ids
// are found by listing the predefined parent. The first child with the title wins; a failed browse
// and a missing title both give -1.
std::int64_t ContentLibrary::Category(int predefinedNumber, const std::wstring& title) const
{
    MediaStore& store = Store();
    const std::int64_t parent = store.GetPredefinedContainerId(predefinedNumber);
    library_test::ObjectCollector children;
    DWORD total = 0;
    DWORD returned = 0;
    DWORD updateId = 0;
    if (FAILED(store.Browse(nullptr, &parent, nullptr, TRUE, 0, TRUE, FALSE, nullptr, nullptr, 0, 0, &total, &returned,
                            &updateId, &children, nullptr, nullptr)))
        return -1;
    for (const std::unique_ptr<MediaObject>& child : children.objects) {
        // std::stoll reads the leading digits and stops at the first other character, so an id
        // written "57-40" would give 57.
        if (child->GetElementValue(L"dc:title", L"") == title)
            return std::stoll(child->objectId.GetText());
    }
    return -1;
}

std::int64_t ContentLibrary::Add(std::int64_t parent, bool container, const std::wstring& className,
                                 const std::vector<std::pair<std::wstring, std::wstring>>& properties,
                                 const std::string& file)
{
    std::vector<library_test::Property> elements;
    std::wstring title;
    for (const auto& [name, value] : properties) {
        elements.push_back({name, value});
        if (name == L"dc:title")
            title = value;
    }
    // The file is written before the import so that the path in the resource already exists.
    // Objects added without a file name get no resource at all.
    if (!file.empty()) {
        std::ofstream(MediaPath(file)) << "media bytes of " << file;
        elements.push_back({L"res", Utf8ToWide(MediaPath(file)), {{L"protocolInfo", kMp3Protocol}}});
    }
    const std::int64_t id = library_test::Import(Store(), parent, container, className, elements);
    // Recorded even when the import gave a negative id, so Id() then reports the failure as well.
    // A second object with the same title replaces the first one's entry.
    ids_[title] = id;
    return id;
}

// The order matters: the services must exist before the store can be used, Songs must exist before
// its children, and sharing is set once everything is in place.
bool ContentLibrary::Build()
{
    if (folder_.Path().empty())
        return false;
    if (FAILED(MediaServerServices::CreateInstance(DataFolder(), &directory_, &manager_)))
        return false;
    const std::int64_t songs =
        Add(Predefined(PredefinedAllMedia), true, L"object.container.storageFolder", {{L"dc:title", L"Songs"}});
    struct Track {
        const wchar_t* title;
        const wchar_t* artist;
        const wchar_t* album;
        const wchar_t* date;
        const char* file;
    };
    // The dates sit on the edges of the decades. 1979-12-31 must fall in the 1970s and 1980-01-01
    // in the 1980s; 1989-12-31 and 1990-01-01 test the next edge the same way. Titles, albums and
    // the number of rows are repeated in the tests' expected values, so a change here has to be
    // made there too.
    const Track tracks[] = {
        {L"Snow", L"A", L"Winter 79", L"1979-12-31", "snow.mp3"},
        {L"Bells", L"A", L"New Year 80", L"1980-01-01", "bells.mp3"},
        {L"Frost", L"B", L"New Year 80", L"1980-01-01", "frost.mp3"},
        {L"Wall", L"B", L"Late 89", L"1989-12-31", "wall.mp3"},
        {L"Gate", L"B", L"Open 90", L"1990-01-01", "gate.mp3"},
        {L"Quiet", nullptr, L"Nameless", nullptr, "quiet.mp3"},
        {L"Still", nullptr, L"Nameless", nullptr, "still.mp3"},
        {L"Ünïcode Ω 日本", nullptr, L"Nameless", nullptr, "unicode.mp3"},
        {L"Secret", L"A", L"Hidden", nullptr, "secret.mp3"},
    };
    for (const Track& track : tracks) {
        std::vector<std::pair<std::wstring, std::wstring>> properties = {{L"dc:title", track.title}};
        // A null artist or date leaves the property out entirely. That is what sends an album to
        // the containers for no artist and no date.
        if (track.artist)
            properties.push_back({L"upnp:artist", track.artist});
        properties.push_back({L"upnp:album", track.album});
        properties.push_back({L"upnp:genre", L"Rock"});
        if (track.date)
            properties.push_back({L"dc:date", track.date});
        if (Add(songs, false, kTrack, properties, track.file) < 0)
            return false;
    }
    Add(songs, false, L"object.item.imageItem.photo", {{L"dc:title", L"Beach"}}, "beach.jpg");
    Add(songs, false, L"object.item.imageItem.photo", {{L"dc:title", L"Dunes"}}, "dunes.jpg");
    Add(songs, true, L"object.container.playlistContainer", {{L"dc:title", L"Road Trip"}});
    MediaStore& store = Store();
    // The operands run from left to right, so Songs is shared first and Secret is then taken out
    // again. The playlist's id is checked here because the call that adds it ignores the result.
    return SUCCEEDED(store.SetSharingMode(songs, TRUE)) && SUCCEEDED(store.SetSharingMode(Id(L"Secret"), FALSE))
        && Id(L"Road Trip") >= 0;
}

std::vector<std::wstring> Listing::Titles() const
{
    // An object without a title adds an empty string, so the titles keep the same length and order
    // as the objects.
    std::vector<std::wstring> titles;
    for (const std::unique_ptr<MediaObject>& object : objects)
        titles.emplace_back(object->GetElementValue(L"dc:title", L""));
    return titles;
}

// Asks as a peer or as a local caller depending on the flag. A failure is left in hr for the test
// to judge, since some tests expect one.
Listing BrowseChildren(const std::wstring& objectId, BOOL local, ULONG start, ULONG count)
{
    Listing listing;
    library_test::ObjectCollector collector;
    ULONG updateId = 0;
    const std::vector<SortCriterion> sort;
    listing.hr = ContentLibrary::Get().Directory()->Browse(nullptr, objectId, local, TRUE, ubfBrowseDirectChildren,
                                                           std::nullopt, sort, start, count, &listing.total,
                                                           &listing.returned, &updateId, &collector, nullptr, nullptr);
    // The listing takes over the objects, because the collector is destroyed on return.
    listing.objects = std::move(collector.objects);
    return listing;
}

Listing SearchLibrary(const std::wstring& criteria, BOOL local)
{
    Listing listing;
    std::vector<SearchCriterion> parsed;
    // Criteria that do not parse are a mistake in the test itself, so they are reported here and
    // not through the listing's hr.
    EXPECT_EQ(S_OK, UpnpSearchCriteria::ParseText(criteria, parsed));
    library_test::ObjectCollector collector;
    ULONG updateId = 0;
    const std::vector<SortCriterion> sort;
    listing.hr = ContentLibrary::Get().Directory()->Search(nullptr, 0, local, TRUE, parsed, std::nullopt, sort, 0, 0,
                                                           &listing.total, &listing.returned, &updateId, &collector,
                                                           nullptr, nullptr);
    listing.objects = std::move(collector.objects);
    return listing;
}

// Runs the action as the server does, then reads the answer back as a control point would. A
// failed action returns early with no calls, so tests of errors look at hr alone.
ServerAnswer RunServerRole(UpnpActionId id, const std::function<void(UpnpAction&)>& fill,
                           const ServerAddressRecord* addresses)
{
    ServerAnswer answer;
    TestResponder responder(addresses);
    {
        // The inner scope ends the action before the output is read, while the responder it writes
        // to lives on.
        ActionPointer action = CreateAction(id, &responder);
        EXPECT_EQ(S_OK, action->AttachService(ServiceOf(id)));
        fill(*action);
        answer.hr = action->Invoke();
    }
    answer.body = responder.Output();
    if (FAILED(answer.hr))
        return answer;

    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    // Ownership leaves the smart pointer here, because from now on the holder count decides how
    // long the reader lives. Deleting it through the pointer as well would free it twice.
    UpnpAction* reader = CreateAction(id, nullptr).release();
    EXPECT_EQ(S_OK, reader->SetSink(nullptr, sink->Identity()));
    reader->AddHolder();
    // Only Browse and Search read their answer while it arrives; the others take it whole.
    EXPECT_TRUE(FeedInPieces(*reader, answer.body, reader->IsStreamed() ? 0 : answer.body.size()));
    // The outcome may arrive after the last piece has been fed, so the calls are not read until
    // the sink has it.
    EXPECT_TRUE(sink->WaitForOutcome());
    reader->ReleaseHolder();
    answer.calls = sink->Calls();
    return answer;
}

// The calling order is fixed: service and sink are attached before the arguments are filled in,
// and objects reach the sink during Invoke. The counts or the error follow only with the last
// step.
InProcessAnswer RunInProcess(UpnpActionId id, const std::function<void(UpnpAction&)>& fill, ICancelToken* cancel)
{
    InProcessAnswer answer;
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    ActionPointer action = CreateAction(id, nullptr, cancel);
    EXPECT_EQ(S_OK, action->AttachService(ServiceOf(id)));
    EXPECT_EQ(S_OK, action->SetSink(nullptr, sink->Identity()));
    fill(*action);
    answer.hr = action->Invoke();
    if (SUCCEEDED(answer.hr)) {
        action->Deliver();
    } else {
        // Fail takes a UPnP error code and not an HRESULT, so the code is looked up in the error
        // table. An HRESULT without a row becomes 501, and the sink still hears of the failure.
        const UpnpErrorRow* row = UpnpError::Find(answer.hr);
        action->Fail(row ? row->code : 501);
    }
    answer.calls = sink->Calls();
    return answer;
}

// The elements are inserted as raw XML, so callers must pass them well formed and already escaped.
std::wstring ItemDidl(const std::wstring& elements)
{
    return library_test::Didl(L"<item><upnp:class>object.item</upnp:class>" + elements + L"</item>");
}

}
