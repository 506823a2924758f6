#pragma once
// What the live result list suites share: servers whose ContentDirectory records each
// Browse and Search and answers when the test says so (from a thread of its own, as a
// SOAP worker would), media objects made from a few texts, a listener that replays
// every change on a shadow list of titles, and a progress sink that notes "done".
#include "LumaroDMS/DmsTestHelpers.h"
#include "idl/QuerySink.h"
#include "idl/ResultList.h"
#include "idl/ResultListEvents.h"
#include "idl/ServerList.h"
#include "upnp/manager/ManagerTestHelpers.h"
#include "upnp/manager/UpnpManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace manager_test {

struct ObjectSpec {
    std::wstring id = {};
    std::wstring title = {};
    std::wstring objectClass = L"object.item.audioItem";
    std::wstring resource = {};
};

std::unique_ptr<MediaObject> MakeObject(const ObjectSpec& spec);

// A cancel token the test sets.
class CancelFlag final : public ComObject<ICancelToken> {
public:
    HRESULT IsCancelled(BOOL* cancelled) override
    {
        *cancelled = cancelled_ ? TRUE : FALSE;
        return S_OK;
    }
    std::atomic<bool> cancelled_{false};
};

// A ContentDirectory that keeps the sink and token of every Browse and Search.
class ScriptedClient final : public FakeDirectoryClient {
public:
    struct Call {
        std::wstring objectId;
        bool search = false;
        ComPtr<IContentDirectorySink> sink;
        ComPtr<ICancelToken> cancel;
        ULONG startingIndex = 0;
        ULONG requestedCount = 0;
    };

    HRESULT GetServer(IMediaServerEntry** server) override;
    HRESULT Browse(const std::wstring& objectId, UpnpBrowseFlag, UpnpFilterList, std::vector<SortCriterion>, ULONG,
                   ULONG, IContentDirectorySink* sink, ICancelToken* cancel) override;
    HRESULT Search(const std::wstring& containerId, std::vector<SearchCriterion>, UpnpFilterList,
                   std::vector<SortCriterion>, ULONG, ULONG, IContentDirectorySink* sink,
                   ICancelToken* cancel) override;

    std::size_t CallCount();
    Call LastCall();
    Call CallAt(std::size_t call);
    // The objects and then the answer, on a thread of their own, through the sink of
    // the last call.
    void Answer(const std::vector<ObjectSpec>& objects, ULONG totalMatches);
    // The same, through the sink of an earlier call.
    void AnswerCall(std::size_t call, const std::vector<ObjectSpec>& objects, ULONG totalMatches);
    // A change of the container, raised on a thread of its own.
    void RaiseContainerUpdate(const std::wstring& containerId);

    IMediaServerEntry* server = nullptr;

private:
    std::mutex callsLock_;
    std::vector<Call> calls_;
};

class ScriptedEntry final : public ComObject<IMediaServerEntry> {
public:
    explicit ScriptedEntry(std::wstring name);
    ~ScriptedEntry() override { client_->server = nullptr; }

    HRESULT IsOnThisMachine(BOOL* onThisMachine) override;
    HRESULT IsOwnServerModel(BOOL* ownModel) override;
    HRESULT GetUdn(BSTR* udn) override { return GetFriendlyName(udn); }
    HRESULT GetFriendlyName(BSTR* name) override;
    HRESULT GetManufacturer(BSTR* manufacturer) override { return GetFriendlyName(manufacturer); }
    HRESULT GetModelName(BSTR* modelName) override { return GetFriendlyName(modelName); }
    HRESULT GetModelNumber(BSTR* modelNumber) override { return GetFriendlyName(modelNumber); }
    HRESULT GetService(UpnpServiceIndex index, BOOL excludeRecorder, IUpnpServiceClient** client) override;
    HRESULT Disconnect() override { return S_OK; }

    ScriptedClient* Client() const { return client_.Get(); }

private:
    std::wstring name_;
    ComPtr<ScriptedClient> client_ = MakeComObject<ScriptedClient>();
};

// Replays the list's changes on titles read through the getter at the time of the call.
class ShadowListener final : public ComObject<IResultListEvents> {
public:
    explicit ShadowListener(std::function<std::wstring(LONG)> title) : title_(std::move(title)) {}

    HRESULT OnItemRemoved(LONG position) override;
    HRESULT OnItemInserted(LONG position) override;
    HRESULT OnItemChanged(LONG position) override;

    std::vector<std::wstring> shadow;
    int changes = 0;

private:
    std::function<std::wstring(LONG)> title_;
};

// A request's progress sink: counts "progress" and "done" and notes how many results the
// list had when "done" came. List is IResultList or ISortedResultList; the test sets
// list once the request is made.
template <class List>
class ResultsDoneSink final : public ComObject<IQuerySink> {
public:
    HRESULT Started() override { return S_OK; }
    HRESULT Update() override
    {
        ++progress;
        return S_OK;
    }
    HRESULT Finished() override
    {
        ++done;
        countAtDone = list ? list->GetCount() : -1;
        return S_OK;
    }

    List* list = nullptr;
    std::atomic<int> progress{0};
    std::atomic<int> done{0};
    LONG countAtDone = -1;
};

// A manager with the in-process server over the fixture library, started and ready.
// Suites whose results take their class from the file-type table load it first.
class InProcessManagerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    dms_test::DmsFolders folders;
    std::unique_ptr<UpnpManager> manager;
    // The in-process server's entry.
    ComPtr<IMediaServerEntry> local;
};

// The manager's part in a server's arrival and departure: AddServer under the manager
// lock; RemoveServer under it, then ServerRemoved on the target. The record index the
// departure closed, or -1.
void OfferServer(ManagerCore& core, RemoteRequest& request, IMediaServerEntry* entry);
LONG WithdrawServer(ManagerCore& core, RemoteRequest& request, IMediaServerEntry* entry);

// The title a result face gives for a position; the name for a server list.
template <class Face>
std::wstring TitleAt(Face* face, LONG position)
{
    BSTR title = nullptr;
    if constexpr (std::is_same_v<Face, IServerList>)
        face->GetServer(position, &title, nullptr, nullptr);
    else
        face->GetTitle(position, &title);
    std::wstring text(BstrView(title));
    SysFreeString(title);
    return text;
}

// The titles a result face gives for every position.
template <class Face>
std::vector<std::wstring> TitlesOf(Face* face)
{
    std::vector<std::wstring> titles;
    for (LONG at = 0; at < face->GetCount(); ++at)
        titles.push_back(TitleAt(face, at));
    return titles;
}

// A shadow listener set on the face, reading its titles.
template <class Face>
ComPtr<ShadowListener> ListenTo(Face* face)
{
    ComPtr<ShadowListener> shadow = MakeComObject<ShadowListener>([face](LONG at) { return TitleAt(face, at); });
    face->SetListener(shadow.Get());
    return shadow;
}

}
