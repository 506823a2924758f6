/*
 * Splits one fuzz input into lines, runs them as action arguments against a small media library
 * and tells whether each outcome was an expected one. The library is built on the first run and
 * shared by later ones, while every action gets its own responder and sink. With a responder the
 * action plays the server role and its output is dropped; without one it plays the in-process role
 * and needs a sink. Browse and Search both take their arguments through the action table's typed
 * parser before they are invoked. The last field skips the actions and goes straight to the
 * resource lookup.
 */
#include "upnp/services/CdsArgumentsFuzzHelpers.h"

#include "medialib/store/MediaStoreRegistry.h"
#include "medialib/store/PredefinedContainers.h"
#include "medialib/store/query/ServerAddress.h"
#include "platform/text/Utf.h"
#include "support/StreamStub.h"
#include "support/TemporaryFolder.h"
#include "upnp/UpnpValueTyped.h"
#include "upnp/services/MediaServerServices.h"
#include "upnp/soap/CdsResultAction.h"
#include "upnp/soap/RecordingSinkHelpers.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz_input {

namespace {

// The order is the order of the input's lines, since position i here reads field i. The streaming
// path has no name because it is not an action argument; it takes the one extra field after these.
constexpr std::array<std::wstring_view, 7> kArgumentNames = {
    L"ObjectID", L"ContainerID", L"SearchCriteria", L"Filter", L"SortCriteria", L"StartingIndex", L"RequestedCount"};

// Builds the store in its constructor, which can only report failure by leaving ready_ false, so
// callers must ask Ready() before using Directory(). The folder is declared first and is therefore
// destroyed last, after the service pointers have been released.
class FuzzLibrary {
public:
    FuzzLibrary()
    {
        const std::wstring dataFolder = Utf8ToWide(folder_.Path()) + L"/";
        if (folder_.Path().empty() || FAILED(MediaServerServices::CreateInstance(dataFolder, &directory_, &manager_)))
            return;
        MediaStore* store = nullptr;
        if (FAILED(GetMediaStoreByIndex(0, &store)))
            return;
        const std::int64_t songs = Import(*store, store->GetPredefinedContainerId(PredefinedAllMedia),
                                          L"<container><upnp:class>object.container.storageFolder</upnp:class>"
                                          L"<dc:title>Songs</dc:title></container>");
        // The tracks differ in which properties they carry: Beta has no date or genre and Gamma
        // has no artist, so criteria and sorting also meet absent values.
        const wchar_t* tracks[] = {
            L"<dc:title>Alpha</dc:title><upnp:artist>A</upnp:artist><upnp:album>First</upnp:album>"
            L"<dc:date>1984-02-03</dc:date><upnp:genre>Rock</upnp:genre>",
            L"<dc:title>Beta</dc:title><upnp:artist>B</upnp:artist><upnp:album>Second</upnp:album>",
            L"<dc:title>Gamma</dc:title><upnp:album>First</upnp:album><dc:date>1995-01-01</dc:date>",
        };
        int file = 0;
        for (const wchar_t* track : tracks) {
            // The counter is raised before use, giving track1.mp3 to track3.mp3. Only the paths
            // are imported; nothing here writes the files.
            const std::wstring path = dataFolder + L"track" + std::to_wstring(++file) + L".mp3";
            Import(*store, songs,
                   L"<item><upnp:class>object.item.audioItem.musicTrack</upnp:class>" + std::wstring(track)
                       + L"<res protocolInfo=\"http-get:*:audio/mpeg:*\">" + path + L"</res></item>");
        }
        Import(*store, songs,
               L"<item><upnp:class>object.item.imageItem.photo</upnp:class><dc:title>Picture</dc:title>"
               L"<res>"
                   + dataFolder + L"picture.jpg</res></item>");
        Import(*store, songs,
               L"<container><upnp:class>object.container.playlistContainer</upnp:class>"
               L"<dc:title>List</dc:title></container>");
        store->SetSharingMode(songs, TRUE);
        // Reached only after the services and the store were obtained, because each earlier
        // failure returns first.
        ready_ = true;
    }

    bool Ready() const { return ready_; }
    IContentDirectoryService* Directory() const { return directory_.Get(); }

private:
    static std::int64_t Import(MediaStore& store, std::int64_t parent, const std::wstring& object)
    {
        const std::wstring text = L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                                  L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                  L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">"
            + object + L"</DIDL-Lite>";
        // Starts at -1 so that an import which sets no id does not hand back an indeterminate
        // value.
        std::int64_t id = -1;
        store.ImportDidl(parent, text.c_str(), nullptr, &id);
        return id;
    }

    test_support::TemporaryFolder folder_{"lumaro-fuzz-cds"};
    ComPtr<IContentDirectoryService> directory_;
    ComPtr<IConnectionManagerService> manager_;
    bool ready_ = false;
};

// Begins the Result at the first write and drops the text.
class DiscardingResultStream final : public test_support::StreamStub {
public:
    explicit DiscardingResultStream(UpnpResponder& responder) : responder_(responder) {}
    HRESULT Write(const void*, ULONG size, ULONG* written) override
    {
        // The action is looked up on each write because ReleaseAction clears it. A write that
        // comes after that is refused instead of reaching a null action.
        UpnpAction* action = responder_.Action();
        if (!action)
            return E_UNEXPECTED;
        // The Result has to be opened before its first bytes and only once, so later writes skip
        // this step. If opening fails, the write fails with the same code.
        if (!action->ResultStarted()) {
            const HRESULT hr = action->BeginResult();
            if (FAILED(hr))
                return hr;
        }
        // The caller may pass null for the count. Otherwise the whole size is reported as written,
        // so dropping the text does not look like a short write.
        if (written)
            *written = size;
        return S_OK;
    }

private:
    UpnpResponder& responder_;
};

// Lives at namespace scope because each responder is given its address, so it has to outlast them.
const ServerAddressRecord kAddresses{5555, {0x0100007F}};

// Each response step succeeds without doing anything, so a failure seen by RunAction does not come
// from these overrides.
class DiscardingResponder final : public UpnpResponder {
public:
    DiscardingResponder() : UpnpResponder(&kAddresses, FALSE) {}
    HRESULT BeginResponse() override { return S_OK; }
    HRESULT EndResponse() override { return S_OK; }
    HRESULT WriteArgument(std::wstring_view, std::wstring_view) override { return S_OK; }
    HRESULT BeginArgument(std::wstring_view) override { return S_OK; }
    HRESULT EndArgument(std::wstring_view) override { return S_OK; }
    void ReleaseAction() override { SetAction(nullptr); }
    IStream* ResultStream() override { return stream_.Get(); }

private:
    // The stream is created while the responder is still under construction. It only stores the
    // reference then, and first uses it in Write.
    ComPtr<DiscardingResultStream> stream_ = MakeComObject<DiscardingResultStream>(*this);
};

// The failures Browse and Search may answer with: no such object or container, bad
// criteria, and arguments the library refuses.
bool IsServiceOutcome(HRESULT hr)
{
    // The low 16 bits hold the ContentDirectory error code: 0x02BD is 701, 0x02C4 is 708 and
    // 0x02C6 is 710. Any other failure counts as a finding, so a new legitimate error code has to
    // be added here.
    return SUCCEEDED(hr) || hr == MakeHResult(0x889102BDu) || hr == MakeHResult(0x889102C4u)
        || hr == MakeHResult(0x889102C6u) || hr == E_INVALIDARG;
}

// Reads the fields into the action's in-arguments as a SOAP request is read; false when
// one does not read.
bool ReadArguments(UpnpAction& action, const std::vector<std::wstring>& fields)
{
    // Only arguments in the action's own row are read, so a line that the action does not take is
    // ignored. An argument whose name is not in kArgumentNames is left alone, which is why a
    // browse flag set beforehand survives.
    for (const UpnpArgument& argument : action.Row().in) {
        for (std::size_t i = 0; i < kArgumentNames.size(); ++i) {
            if (argument.name == kArgumentNames[i]
                && FAILED(UpnpValue::ParseTyped(fields[i], argument.type, argument.member(action))))
                return false;
        }
    }
    return true;
}

// False means an unexpected outcome, not a failed action. The flag matters only for Browse.
bool RunAction(IContentDirectoryService* directory, UpnpActionId id, UpnpBrowseFlag flag, bool server,
               const std::vector<std::wstring>& fields)
{
    // Declared before the action so that it is destroyed after it; the action may hold a pointer
    // to the responder until its own end.
    DiscardingResponder responder;
    ComPtr<RecordingSink> sink = MakeComObject<RecordingSink>();
    UpnpResponder* answering = server ? &responder : nullptr;
    std::unique_ptr<CdsResultAction> action;
    if (id == uaiBrowse) {
        auto browse = std::make_unique<CdsBrowseAction>(answering, id, usiContentDirectory, nullptr);
        browse->browseFlag = flag;
        action = std::move(browse);
    } else {
        action = std::make_unique<CdsSearchAction>(answering, id, usiContentDirectory, nullptr);
    }
    // Failing to attach the service or the sink is a fault in the setup and not something the
    // input can cause, so it counts as unexpected.
    if (FAILED(action->AttachService(directory)) || (!server && FAILED(action->SetSink(nullptr, sink->Identity()))))
        return false;
    // Unreadable arguments are a normal refusal. The action is never invoked and the run counts as
    // expected.
    if (!ReadArguments(*action, fields))
        return true;
    return IsServiceOutcome(action->Invoke());
}

}

bool RunCdsArguments(std::span<const std::uint8_t> input)
{
    static FuzzLibrary library;
    if (!library.Ready())
        return false;
    // Seven named arguments and the streaming path make eight fields. They start empty, so a short
    // input leaves the rest as empty strings.
    std::vector<std::wstring> fields(kArgumentNames.size() + 1);
    std::size_t field = 0;
    std::string text;
    // The loop goes one step past the end, and that step closes the last line as a newline would.
    // The end test comes first, so input[i] is not read there. "a\nb" fills two fields, an empty
    // input fills one empty field, and lines after the eighth are dropped.
    for (std::size_t i = 0; i <= input.size(); ++i) {
        if (i == input.size() || input[i] == '\n') {
            if (field < fields.size())
                fields[field++] = Utf8ToWide(text);
            text.clear();
        } else {
            text.push_back(static_cast<char>(input[i]));
        }
    }

    bool expected = true;
    for (const bool server : {true, false}) {
        // Uses &= and not &&, so all six runs take place even after one has failed.
        expected &= RunAction(library.Directory(), uaiBrowse, ubfBrowseMetadata, server, fields);
        expected &= RunAction(library.Directory(), uaiBrowse, ubfBrowseDirectChildren, server, fields);
        // Search does not look at the browse flag; the value only fills the parameter.
        expected &= RunAction(library.Directory(), uaiSearch, ubfBrowseMetadata, server, fields);
    }
    std::wstring path;
    std::wstring mime;
    ComPtr<IStream> stream;
    const HRESULT resolved = library.Directory()->ResolveResource(fields.back(), &path, &stream, &mime);
    return expected && (SUCCEEDED(resolved) || resolved == E_INVALIDARG);
}

} // namespace fuzz_input
