#include "upnp/manager/ResultListTestHelpers.h"

#include "support/NetworkNamespace.h"
#include "upnp/UpnpContainerUpdates.h"
#include "upnp/services/ContentLibraryHelpers.h"

#include <thread>

namespace manager_test {

std::unique_ptr<MediaObject> MakeObject(const ObjectSpec& spec)
{
    auto object = std::make_unique<MediaObject>();
    object->objectId.SetText(spec.id);
    object->upnpClass.SetText(spec.objectClass);
    // The class prefix alone decides this: "object.container.album" gives a container, the default
    // "object.item.audioItem" an item.
    object->SetContainer(spec.objectClass.starts_with(L"object.container"));
    auto add = [&](const wchar_t* name, const std::wstring& value) {
        // An empty text adds no element, so the property is missing from the object instead of
        // present and empty.
        if (value.empty())
            return;
        auto element = std::make_unique<MediaElement>();
        element->name.SetText(name);
        element->value.SetText(value);
        object->AddElement(std::move(element));
    };
    add(L"dc:title", spec.title);
    add(L"res", spec.resource);
    return object;
}

HRESULT ScriptedClient::GetServer(IMediaServerEntry** entry)
{
    if (!server)
        return E_FAIL;
    // The caller gets a reference of its own to release. The client holds none, so this fails with
    // E_FAIL once the entry's destructor has cleared the pointer.
    server->AddRef();
    *entry = server;
    return S_OK;
}

HRESULT ScriptedClient::Browse(const std::wstring& objectId, UpnpBrowseFlag, UpnpFilterList, std::vector<SortCriterion>,
                               ULONG startingIndex, ULONG requestedCount, IContentDirectorySink* sink,
                               ICancelToken* cancel)
{
    std::lock_guard hold(callsLock_);
    // S_OK means just that the call was taken. The record holds references to the sink and the
    // token, so they stay alive until an answer is given, however late.
    calls_.push_back(Call{objectId, false, sink, cancel, startingIndex, requestedCount});
    return S_OK;
}

HRESULT ScriptedClient::Search(const std::wstring& containerId, std::vector<SearchCriterion>, UpnpFilterList,
                               std::vector<SortCriterion>, ULONG startingIndex, ULONG requestedCount,
                               IContentDirectorySink* sink, ICancelToken* cancel)
{
    std::lock_guard hold(callsLock_);
    calls_.push_back(Call{containerId, true, sink, cancel, startingIndex, requestedCount});
    return S_OK;
}

std::size_t ScriptedClient::CallCount()
{
    std::lock_guard hold(callsLock_);
    return calls_.size();
}

ScriptedClient::Call ScriptedClient::LastCall()
{
    std::lock_guard hold(callsLock_);
    // With no call recorded this is a blank Call whose sink is null, so wait for CallCount to grow
    // before using it.
    return calls_.empty() ? Call{} : calls_.back();
}

ScriptedClient::Call ScriptedClient::CallAt(std::size_t call)
{
    std::lock_guard hold(callsLock_);
    return calls_.at(call);
}

void ScriptedClient::Answer(const std::vector<ObjectSpec>& objects, ULONG totalMatches)
{
    // At least one call must be recorded: with none the subtraction wraps round and CallAt throws.
    AnswerCall(CallCount() - 1, objects, totalMatches);
}

void ScriptedClient::AnswerCall(std::size_t call, const std::vector<ObjectSpec>& objects, ULONG totalMatches)
{
    // Works on a copy, so callsLock_ is free while the sink runs. A sink that answers by browsing
    // for more would otherwise block on it.
    const Call answered = CallAt(call);
    // Joining at once keeps the captured references valid, and means every sink call has returned
    // when this method does. A sink must therefore not wait for the calling thread.
    std::thread([&] {
        for (const ObjectSpec& spec : objects)
            answered.sink->OnResultObject(this, MakeObject(spec));
        // The count covers this answer alone, while totalMatches may be larger: two objects with a
        // total of five describe a first page.
        const auto count = static_cast<ULONG>(objects.size());
        if (answered.search)
            answered.sink->OnSearch(this, totalMatches, count, 1);
        else
            answered.sink->OnBrowse(this, totalMatches, count, 1);
    }).join();
}

void ScriptedClient::RaiseContainerUpdate(const std::wstring& containerId)
{
    ContainerUpdatePair pair;
    pair.containerId.SetText(containerId);
    pair.updateId = 2;
    std::thread([&] {
        ForEachReceiver([&](IContentDirectoryEvents* receiver) { receiver->ContainerUpdateIDs(this, &pair, 1); });
    }).join();
}

ScriptedEntry::ScriptedEntry(std::wstring name) : name_(std::move(name))
{
    // Taking a reference here would make a cycle with client_, and neither object would ever be
    // freed.
    client_->server = this;
}

HRESULT ScriptedEntry::IsOnThisMachine(BOOL* onThisMachine)
{
    *onThisMachine = FALSE;
    return S_OK;
}

HRESULT ScriptedEntry::IsOwnServerModel(BOOL* ownModel)
{
    *ownModel = TRUE;
    return S_OK;
}

HRESULT ScriptedEntry::GetFriendlyName(BSTR* name)
{
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    return S_OK;
}

HRESULT ScriptedEntry::GetService(UpnpServiceIndex index, BOOL, IUpnpServiceClient** client)
{
    *client = nullptr;
    // Other services answer S_OK with a null client, so callers have to test the pointer and not
    // just the result.
    if (index != usiContentDirectory)
        return S_OK;
    client_->AddRef();
    *client = client_.Get();
    return S_OK;
}

HRESULT ShadowListener::OnItemRemoved(LONG position)
{
    shadow.erase(shadow.begin() + position);
    ++changes;
    return S_OK;
}

HRESULT ShadowListener::OnItemInserted(LONG position)
{
    // The title is read now, so the list must already hold the new item when it reports it. A
    // position equal to the size appends.
    shadow.insert(shadow.begin() + position, title_(position));
    ++changes;
    return S_OK;
}

HRESULT ShadowListener::OnItemChanged(LONG position)
{
    shadow.at(static_cast<std::size_t>(position)) = title_(position);
    ++changes;
    return S_OK;
}

void InProcessManagerTest::SetUp()
{
    REQUIRE_PRIVATE_NETWORK();
    ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
    manager->Start(services_test::ContentLibrary::Get().DataFolder(), true);
    ASSERT_TRUE(manager->WaitReady(20000));
    ASSERT_EQ(S_OK, manager->FindServerByUdn(L"", local.GetAddressOf()));
}

void InProcessManagerTest::TearDown()
{
    // GoogleTest runs TearDown even when SetUp failed, so there may be no manager yet.
    if (manager)
        manager->Stop();
}

void OfferServer(ManagerCore& core, RemoteRequest& request, IMediaServerEntry* entry)
{
    CriticalSectionLock hold(core.Lock());
    request.AddServer(entry);
}

LONG WithdrawServer(ManagerCore& core, RemoteRequest& request, IMediaServerEntry* entry)
{
    ComPtr<IServerRemovalTarget> target;
    LONG index = -1;
    {
        // The inner scope drops the manager lock before the target hears of the removal, and the
        // target reference keeps it alive in between.
        CriticalSectionLock hold(core.Lock());
        request.RemoveServer(entry, target.GetAddressOf(), &index);
    }
    if (target)
        target->ServerRemoved(index);
    return index;
}

}
