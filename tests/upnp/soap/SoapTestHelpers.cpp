#include "upnp/soap/SoapTestHelpers.h"

#include "platform/text/Utf.h"
#include "upnp/soap/SoapEnvelope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {
constexpr auto GenerousWait = std::chrono::seconds(20);
}

std::vector<std::wstring> RecordingSink::Calls()
{
    std::lock_guard hold(mutex_);
    return calls_;
}

std::vector<std::wstring> RecordingSink::Titles()
{
    std::lock_guard hold(mutex_);
    return titles_;
}

std::size_t RecordingSink::Outcomes()
{
    std::lock_guard hold(mutex_);
    return outcomes_;
}

bool RecordingSink::WaitForOutcome()
{
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, GenerousWait, [this] { return outcomes_ > 0; });
}

bool RecordingSink::WaitForObjects(std::size_t count)
{
    std::unique_lock hold(mutex_);
    return changed_.wait_for(hold, GenerousWait, [this, count] { return titles_.size() >= count; });
}

void RecordingSink::Record(std::wstring line, bool outcome)
{
    std::lock_guard hold(mutex_);
    calls_.push_back(std::move(line));
    if (outcome)
        ++outcomes_;
    changed_.notify_all();
}

HRESULT RecordingSink::OnError(IUnknown*, HRESULT error)
{
    wchar_t text[32];
    swprintf(text, 32, L"error 0x%08X", static_cast<unsigned>(error));
    Record(text, true);
    return S_OK;
}

HRESULT RecordingSink::OnBrowse(IUnknown*, ULONG totalMatches, ULONG numberReturned, ULONG updateId)
{
    Record(L"browse " + std::to_wstring(totalMatches) + L" " + std::to_wstring(numberReturned) + L" "
               + std::to_wstring(updateId),
           true);
    return S_OK;
}

namespace {
std::wstring CapabilityLine(const wchar_t* name, BOOL all, const std::wstring* capabilities, ULONG count)
{
    std::wstring line = name;
    line += all ? L" all" : L" list";
    line += capabilities ? L" array" : L" none";
    for (ULONG i = 0; i < count; ++i)
        line += L" " + capabilities[i];
    return line;
}
}

HRESULT RecordingSink::OnSortCapabilities(IUnknown*, BOOL all, const std::wstring* capabilities, ULONG count)
{
    Record(CapabilityLine(L"sort", all, capabilities, count), true);
    return S_OK;
}

HRESULT RecordingSink::OnSearchCapabilities(IUnknown*, BOOL all, const std::wstring* capabilities, ULONG count)
{
    Record(CapabilityLine(L"search-caps", all, capabilities, count), true);
    return S_OK;
}

HRESULT RecordingSink::OnSystemUpdateID(IUnknown*, ULONG id)
{
    Record(L"system-update-id " + std::to_wstring(id), true);
    return S_OK;
}

HRESULT RecordingSink::OnSearch(IUnknown*, ULONG totalMatches, ULONG numberReturned, ULONG updateId)
{
    Record(L"search " + std::to_wstring(totalMatches) + L" " + std::to_wstring(numberReturned) + L" "
               + std::to_wstring(updateId),
           true);
    return S_OK;
}

HRESULT RecordingSink::OnResultObject(IUnknown*, std::unique_ptr<MediaObject>&& object)
{
    std::wstring title(object->GetElementValue(L"dc:title", L""));
    {
        std::lock_guard hold(mutex_);
        titles_.push_back(title);
    }
    Record(L"object " + title, false);
    object.reset();
    return S_OK;
}

HRESULT RecordingSink::OnCreateObject(IUnknown*, const std::wstring& objectId, std::unique_ptr<MediaObject>&& result)
{
    created = std::move(result);
    Record(L"create " + objectId, true);
    return S_OK;
}

HRESULT RecordingSink::OnDestroyObject(IUnknown*)
{
    Record(L"destroy", true);
    return S_OK;
}

HRESULT RecordingSink::OnUpdateObject(IUnknown*)
{
    Record(L"update", true);
    return S_OK;
}

HRESULT RecordingSink::OnImportResource(IUnknown*, ULONG transferId)
{
    Record(L"import " + std::to_wstring(transferId), true);
    return S_OK;
}

HRESULT RecordingSink::OnExportResource(IUnknown*, ULONG transferId)
{
    Record(L"export " + std::to_wstring(transferId), true);
    return S_OK;
}

HRESULT RecordingSink::OnStopTransferResource(IUnknown*)
{
    Record(L"stop-transfer", true);
    return S_OK;
}

HRESULT RecordingSink::OnTransferProgress(IUnknown*, UpnpTransferStatus status, LONGLONG length, LONGLONG total)
{
    Record(L"progress " + std::to_wstring(status) + L" " + std::to_wstring(length) + L" " + std::to_wstring(total),
           true);
    return S_OK;
}

HRESULT RecordingSink::OnDeleteResource(IUnknown*)
{
    Record(L"delete-resource", true);
    return S_OK;
}

HRESULT RecordingSink::OnCreateReference(IUnknown*, const std::wstring& newId)
{
    Record(L"reference " + newId, true);
    return S_OK;
}

HRESULT RecordingSink::OnProtocolInfo(IUnknown*, ULONG sourceCount, const wchar_t* const* sources, ULONG sinkCount,
                                      const wchar_t* const* sinks)
{
    std::wstring line = L"protocol-info";
    for (ULONG i = 0; i < sourceCount; ++i)
        line += L" source:" + std::wstring(sources[i]);
    for (ULONG i = 0; i < sinkCount; ++i)
        line += L" sink:" + std::wstring(sinks[i]);
    Record(line, true);
    return S_OK;
}

HRESULT RecordingSink::OnPrepareForConnection(IUnknown*, ULONG connectionId, LONG avTransportId, LONG rcsId)
{
    Record(L"prepare " + std::to_wstring(connectionId) + L" " + std::to_wstring(avTransportId) + L" "
               + std::to_wstring(rcsId),
           true);
    return S_OK;
}

HRESULT RecordingSink::OnConnectionComplete(IUnknown*)
{
    Record(L"connection-complete", true);
    return S_OK;
}

HRESULT RecordingSink::OnCurrentConnectionIDs(IUnknown*, ULONG count, const ULONG* ids)
{
    std::wstring line = L"connection-ids";
    for (ULONG i = 0; i < count; ++i)
        line += L" " + std::to_wstring(ids[i]);
    Record(line, true);
    return S_OK;
}

HRESULT RecordingSink::OnCurrentConnectionInfo(IUnknown*, LONG rcsId, LONG avTransportId,
                                               const std::wstring& protocolInfo,
                                               const std::wstring& peerConnectionManager, ULONG peerConnectionId,
                                               UpnpDirection direction, UpnpConnectionStatus status)
{
    Record(L"connection-info " + std::to_wstring(rcsId) + L" " + std::to_wstring(avTransportId) + L" " + protocolInfo
               + L" " + peerConnectionManager + L" " + std::to_wstring(peerConnectionId) + L" "
               + std::to_wstring(direction) + L" " + std::to_wstring(status),
           true);
    return S_OK;
}

TestResponder::TestResponder() : UpnpResponder(nullptr, FALSE)
{
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &output_));
    EXPECT_EQ(S_OK, Soap::CreateEnvelopeWriter(output_.Get(), &handler_));
}

HRESULT TestResponder::BeginResponse()
{
    return Soap::BeginEnvelope(handler_.Get(), Action()->Id(), Action()->Service(), true);
}

HRESULT TestResponder::EndResponse()
{
    return Soap::EndEnvelope(handler_.Get(), Action()->Id(), Action()->Service(), true);
}

HRESULT TestResponder::WriteArgument(std::wstring_view name, std::wstring_view text)
{
    return Soap::WriteTextElement(handler_.Get(), Action()->Service(), name, text);
}

HRESULT TestResponder::BeginArgument(std::wstring_view name)
{
    return Soap::StartElementInService(handler_.Get(), name, Action()->Service());
}

HRESULT TestResponder::EndArgument(std::wstring_view name)
{
    std::wstring_view uri = UpnpServiceTable::Type(Action()->Service());
    int length = static_cast<int>(name.size());
    return handler_->endElement(uri.data(), static_cast<int>(uri.size()), name.data(), length, name.data(), length);
}

void TestResponder::ReleaseAction()
{
    ++releases;
    SetAction(nullptr);
}

std::string TestResponder::Output()
{
    return ReadAllBytes(output_.Get());
}

std::string ReadAllBytes(IStream* stream)
{
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

std::string ResponseEnvelope(const std::string& action, const std::string& arguments)
{
    return "<?xml version=\"1.0\"?>"
           "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
           "<u:"
        + action + "Response xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">" + arguments + "</u:" + action
        + "Response></s:Body></s:Envelope>";
}

std::string EscapeText(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

std::string DidlItems(const std::vector<std::string>& titles, const std::string& prolog)
{
    std::string didl = prolog
        + "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
          "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
    int id = 1;
    for (const std::string& title : titles) {
        didl += "<item id=\"" + std::to_string(id++) + "\" parentID=\"0\" restricted=\"1\"><dc:title>" + title
            + "</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class></item>";
    }
    return didl + "</DIDL-Lite>";
}

bool FeedInPieces(UpnpAction& action, const std::string& body, std::size_t pieceSize, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> sizes(1, 1400);
    std::size_t offset = 0;
    do {
        std::size_t size = std::min(pieceSize ? pieceSize : sizes(random), body.size() - offset);
        bool end = offset + size == body.size();
        if (FAILED(action.OnResponseData(body.data() + offset, size, end)))
            return false;
        offset += size;
    } while (offset < body.size());
    return true;
}
