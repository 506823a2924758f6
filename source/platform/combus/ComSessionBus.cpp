#include "platform/combus/ComSessionBus.h"

#include "platform/com/ClassFactory.h"
#include "platform/com/LocalServerBridge.h"
#include "platform/combus/BusBridgeState.h"
#include "platform/combus/BusErrors.h"
#include "platform/combus/BusNames.h"
#include "platform/combus/DispatchProxy.h"
#include "platform/combus/IncomingCall.h"
#include "platform/kernel/Immortal.h"
#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"

#include <systemd/sd-bus.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

namespace {

// The same object number under another of the two path prefixes.
std::string Renamed(const std::string& path, const std::string& from, const std::string& to)
{
    return to + path.substr(from.size());
}

bool Under(const std::string& path, const std::string& prefix)
{
    return path.size() > prefix.size() + 1 && path.compare(0, prefix.size(), prefix) == 0 && path[prefix.size()] == '/';
}

} // namespace

ObjectExporter BusBridgeState::ExporterFor(const std::string& peer)
{
    return [this, peer](IDispatch* object, std::string* path) {
        std::string proxyPeer;
        std::string proxyPath;
        if (IsProxy(object, &proxyPeer, &proxyPath) && proxyPeer == peer && Under(proxyPath, kObjectsPath)) {
            *path = Renamed(proxyPath, kObjectsPath, kReturnedPath);
            return S_OK;
        }
        std::shared_ptr<ThreadInvoker> owner = ThreadInvoker::Current();
        if (!owner)
            return E_OUTOFMEMORY;
        *path = exports.Export(object, std::move(owner), peer);
        return S_OK;
    };
}

ObjectImporter BusBridgeState::ImporterFor(const std::string& peer)
{
    return [this, peer](const std::string& path, IDispatch** object) {
        // An own object not held as it was read was gone by then.
        if (Under(path, kReturnedPath))
            return RPC_E_DISCONNECTED;
        return ImportObject(*this, peer, path, object);
    };
}

void BusBridgeState::HoldReturned(std::vector<WireValue>& values)
{
    for (WireValue& value : values) {
        ExportedObject own;
        if (value.type == 'o' && Under(value.text, kReturnedPath)
            && exports.Find(Renamed(value.text, kReturnedPath, kObjectsPath), &own))
            value.own = std::move(own.object);
    }
}

namespace {

struct Registration {
    DWORD cookie = 0;
    CLSID clsid{};
    ComPtr<IUnknown> object;
    std::shared_ptr<ThreadInvoker> owner;
};

class BusBridge final : public LocalServerBridge {
public:
    BusBridgeState state;

    void ClassRegistered(DWORD cookie, REFCLSID clsid, IUnknown* classObject) override
    {
        Add(classes_, cookie, clsid, classObject);
    }
    void ClassRevoked(DWORD cookie) override { Remove(classes_, cookie); }
    void RunningObjectRegistered(DWORD cookie, REFCLSID clsid, IUnknown* object) override
    {
        Add(running_, cookie, clsid, object);
    }
    void RunningObjectRevoked(DWORD cookie) override { Remove(running_, cookie); }

    HRESULT CreateRemoteInstance(REFCLSID clsid, REFIID riid, void** object) override
    {
        return Reach("CreateInstance", clsid, REGDB_E_CLASSNOTREG, riid, object);
    }
    HRESULT GetRemoteRunningObject(REFCLSID clsid, IUnknown** object) override
    {
        return Reach("GetActiveObject", clsid, MK_E_UNAVAILABLE, IUnknown::Iid, reinterpret_cast<void**>(object));
    }

    // The registration of the class (latest first) in one of the tables.
    bool Find(bool running, REFCLSID clsid, Registration* found)
    {
        std::lock_guard guard(lock_);
        const std::vector<Registration>& table = running ? running_ : classes_;
        for (auto entry = table.rbegin(); entry != table.rend(); ++entry) {
            if (entry->clsid == clsid) {
                *found = *entry;
                return true;
            }
        }
        return false;
    }

    HRESULT ServeResult()
    {
        std::lock_guard guard(lock_);
        return serveResult_;
    }

    // Takes everything off the bus and closes it.
    void Stop()
    {
        std::vector<Registration> dropped;
        {
            std::lock_guard guard(lock_);
            dropped.swap(classes_);
            for (Registration& entry : running_)
                dropped.push_back(std::move(entry));
            running_.clear();
        }
        UpdateName();
        ReleaseOnOwners(state.exports.DropAll());
        state.bus.Close();
        std::lock_guard guard(peersLock_);
        peers_.clear();
    }

    // On the bus's thread: whether the caller runs as our user.
    bool AllowedPeer(sd_bus_message* message)
    {
        const char* sender = sd_bus_message_get_sender(message);
        if (sender == nullptr)
            return false;
        {
            std::lock_guard guard(peersLock_);
            if (const auto known = peers_.find(sender); known != peers_.end())
                return known->second;
        }
        sd_bus_creds* creds = nullptr;
        uid_t uid = 0;
        int result = sd_bus_query_sender_creds(message, SD_BUS_CREDS_EUID | SD_BUS_CREDS_UID, &creds);
        if (result >= 0 && sd_bus_creds_get_euid(creds, &uid) < 0)
            result = sd_bus_creds_get_uid(creds, &uid);
        sd_bus_creds_unref(creds);
        const bool allowed = result >= 0 && uid == geteuid();
        std::lock_guard guard(peersLock_);
        peers_[sender] = allowed;
        return allowed;
    }

    // On the bus's thread: a connection left the bus.
    void PeerLeft(const std::string& peer)
    {
        ReleaseOnOwners(state.exports.DropPeer(peer));
        std::lock_guard guard(peersLock_);
        peers_.erase(peer);
    }

    HRESULT Open();

private:
    void Add(std::vector<Registration>& table, DWORD cookie, REFCLSID clsid, IUnknown* object)
    {
        Registration entry{cookie, clsid, ComPtr<IUnknown>(object), ThreadInvoker::Current()};
        if (!entry.owner)
            return;
        {
            std::lock_guard guard(lock_);
            table.push_back(std::move(entry));
        }
        UpdateName();
    }

    void Remove(std::vector<Registration>& table, DWORD cookie)
    {
        Registration removed;
        {
            std::lock_guard guard(lock_);
            for (auto entry = table.begin(); entry != table.end(); ++entry) {
                if (entry->cookie == cookie) {
                    removed = std::move(*entry);
                    table.erase(entry);
                    break;
                }
            }
        }
        if (removed.object)
            UpdateName();
    }

    // Owns the bus name while anything is registered, and only then. The bus's thread
    // looks into the tables, so their lock is not held while it works.
    void UpdateName()
    {
        std::lock_guard nameGuard(nameLock_);
        bool wanted = false;
        bool owned = false;
        {
            std::lock_guard guard(lock_);
            wanted = !classes_.empty() || !running_.empty();
            owned = nameOwned_;
        }
        if (wanted == owned)
            return;
        HRESULT hr = S_FALSE;
        if (!wanted) {
            state.bus.RunAndWait([](sd_bus* bus) { return sd_bus_release_name(bus, kBusName); });
        } else {
            hr = Open();
            if (SUCCEEDED(hr)) {
                // Queued behind an instance that still holds the name (one that restarts this
                // one and is ending), the name comes to this one when it goes.
                const int result = state.bus.RunAndWait(
                    [](sd_bus* bus) { return sd_bus_request_name(bus, kBusName, SD_BUS_NAME_QUEUE); });
                if (result < 0)
                    hr = HRESULT_FROM_WIN32(Win32ErrorFromErrno(-result));
            }
        }
        std::lock_guard guard(lock_);
        nameOwned_ = wanted && SUCCEEDED(hr);
        serveResult_ = hr;
    }

    HRESULT Reach(const char* member, REFCLSID clsid, HRESULT none, REFIID riid, void** object)
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        {
            std::lock_guard guard(lock_);
            if (nameOwned_)
                return none;
        }
        if (FAILED(Open()))
            return none;
        const std::string clsidText = WideToUtf8(BracedGuidText(clsid));
        std::string peer;
        std::string path;
        const HRESULT hr = state.bus.Call(
            kBusName, kRootPath, kClassesInterface, member,
            [&clsidText](sd_bus_message* message) { return sd_bus_message_append(message, "s", clsidText.c_str()); },
            [&](sd_bus_message* reply) {
                const char* found = nullptr;
                const char* sender = sd_bus_message_get_sender(reply);
                if (sender == nullptr || sd_bus_message_read(reply, "o", &found) < 0)
                    return none;
                peer = sender;
                path = found;
                return S_OK;
            },
            none);
        if (FAILED(hr))
            return hr;
        ComPtr<IDispatch> proxy;
        const HRESULT imported = ImportObject(state, peer, path, proxy.GetAddressOf());
        return SUCCEEDED(imported) ? proxy->QueryInterface(riid, object) : imported;
    }

    std::mutex nameLock_;
    std::mutex lock_;
    std::vector<Registration> classes_;
    std::vector<Registration> running_;
    bool nameOwned_ = false;
    HRESULT serveResult_ = S_FALSE;

    std::mutex peersLock_;
    std::map<std::string, bool> peers_;
};

Immortal<BusBridge> bridge;

BusBridgeState& State()
{
    return bridge->state;
}

int RefuseStranger(sd_bus_message* message, sd_bus_error* error)
{
    if (bridge->AllowedPeer(message))
        return 0;

    return sd_bus_error_set(error, SD_BUS_ERROR_ACCESS_DENIED, "The caller runs as another user");
}

// Invokes a member with arguments as they came over the bus; on the object's thread.
HRESULT InvokeFromWire(IDispatch* object, DISPID dispId, WORD flags, const std::vector<WireValue>& arguments,
                       const ObjectImporter& importer, VARIANT* result, std::string* errorText)
{
    std::vector<VARIANT> values(arguments.size());
    for (VARIANT& value : values)
        VariantInit(&value);
    HRESULT hr = S_OK;
    for (std::size_t index = 0; index < arguments.size() && SUCCEEDED(hr); ++index)
        hr = FromWire(arguments[index], importer, &values[arguments.size() - 1 - index]);
    if (SUCCEEDED(hr)) {
        DISPID named = DISPID_PROPERTYPUT;
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0 && !values.empty();
        DISPPARAMS parameters{values.data(), put ? &named : nullptr, static_cast<UINT>(values.size()), put ? 1u : 0u};
        EXCEPINFO exception{};
        UINT argumentError = 0;
        hr = object->Invoke(dispId, IID_NULL, 0, flags, &parameters, result, &exception, &argumentError);
        if (exception.pfnDeferredFillIn != nullptr)
            exception.pfnDeferredFillIn(&exception);
        if (exception.bstrDescription != nullptr)
            *errorText = WideToUtf8(BstrView(exception.bstrDescription));
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
    }
    for (VARIANT& value : values)
        VariantClear(&value);
    return hr;
}

HRESULT IdOfName(IDispatch* object, const std::string& name, DISPID* dispId)
{
    std::wstring wide = Utf8ToWide(name);
    LPOLESTR names[] = {wide.data()};
    return object->GetIDsOfNames(IID_NULL, names, 1, 0, dispId);
}

// Answers the call with the result of an invocation, its objects handed to the caller.
void AnswerInvocation(IncomingCall& call, HRESULT hr, const VARIANT& result, const std::string& errorText)
{
    WireValue answer;
    if (SUCCEEDED(hr))
        hr = ToWire(result, State().ExporterFor(call.Sender()), &answer);
    if (FAILED(hr)) {
        call.Fail(hr, errorText);
        return;
    }
    call.Reply([answer](sd_bus_message* reply) { return AppendWire(reply, answer); });
}

// Reads a CLSID argument and finds its registration; an error for the caller otherwise.
int FindRegistration(sd_bus_message* message, bool running, Registration* found, sd_bus_error* error)
{
    const char* text = nullptr;
    const int result = sd_bus_message_read(message, "s", &text);
    if (result < 0)
        return result;
    CLSID clsid{};
    if (FAILED(GuidFromString(Utf8ToWide(text), &clsid)))
        return SetHResultError(error, CO_E_CLASSSTRING, "Not a class identifier");
    if (!bridge->Find(running, clsid, found))
        return SetHResultError(error, running ? MK_E_UNAVAILABLE : REGDB_E_CLASSNOTREG, "Not registered");
    return 1;
}

// On the owning thread: a new object of the class, as IDispatch.
HRESULT NewInstance(IUnknown* classObject, IDispatch** instance)
{
    ComPtr<IClassFactory> factory;
    HRESULT hr = classObject->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(factory.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = factory->CreateInstance(nullptr, IID_IDispatch, reinterpret_cast<void**>(instance));
    return hr;
}

// Hands the object to the caller: a new one of a class, or a running one.
int HandOut(sd_bus_message* message, bool running, sd_bus_error* error)
{
    if (const int refused = RefuseStranger(message, error); refused < 0)
        return refused;
    Registration found;
    if (const int result = FindRegistration(message, running, &found, error); result <= 0)
        return result;
    auto call = std::make_shared<IncomingCall>(State().bus, message);
    found.owner->Post([call, object = found.object, running] {
        ComPtr<IDispatch> instance;
        const HRESULT hr = running
            ? object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(instance.GetAddressOf()))
            : NewInstance(object.Get(), instance.GetAddressOf());
        if (FAILED(hr)) {
            call->Fail(hr);
            return;
        }
        const std::string path = State().exports.Export(instance.Get(), ThreadInvoker::Current(), call->Sender());
        call->Reply([path](sd_bus_message* reply) { return sd_bus_message_append(reply, "o", path.c_str()); });
    });
    return 1;
}

int OnCreateInstance(sd_bus_message* message, void*, sd_bus_error* error)
{
    return HandOut(message, false, error);
}

int OnGetActiveObject(sd_bus_message* message, void*, sd_bus_error* error)
{
    return HandOut(message, true, error);
}

// One call from a shell: a new object, the members of a dotted path, one invocation.
int OnClassInvoke(sd_bus_message* message, void*, sd_bus_error* error)
{
    if (const int refused = RefuseStranger(message, error); refused < 0)
        return refused;
    Registration found;
    if (const int result = FindRegistration(message, false, &found, error); result <= 0)
        return result;
    const char* members = nullptr;
    std::uint32_t flags = 0;
    std::vector<WireValue> arguments;
    int result = sd_bus_message_read(message, "su", &members, &flags);
    if (result >= 0)
        result = ReadWireArray(message, &arguments);
    if (result < 0)
        return SetHResultError(error, DISP_E_BADVARTYPE, "The arguments are not understood");
    State().HoldReturned(arguments);
    auto call = std::make_shared<IncomingCall>(State().bus, message);
    found.owner->Post([call, object = found.object, path = std::string(members), flags, arguments] {
        ComPtr<IDispatch> target;
        HRESULT hr = NewInstance(object.Get(), target.GetAddressOf());
        std::size_t start = 0;
        for (std::size_t dot = path.find('.'); SUCCEEDED(hr) && dot != std::string::npos;
             start = dot + 1, dot = path.find('.', start)) {
            DISPID dispId = DISPID_UNKNOWN;
            hr = IdOfName(target.Get(), path.substr(start, dot - start), &dispId);
            Variant property;
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            if (SUCCEEDED(hr))
                hr = target->Invoke(dispId, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &property, nullptr, nullptr);
            if (SUCCEEDED(hr))
                hr = property.ChangeType(VT_DISPATCH);
            if (SUCCEEDED(hr))
                target = property.pdispVal;
            if (SUCCEEDED(hr) && !target)
                hr = E_POINTER;
        }
        DISPID dispId = DISPID_UNKNOWN;
        Variant answer;
        std::string errorText;
        if (SUCCEEDED(hr))
            hr = IdOfName(target.Get(), path.substr(start), &dispId);
        if (SUCCEEDED(hr))
            hr = InvokeFromWire(target.Get(), dispId, static_cast<WORD>(flags), arguments,
                                State().ImporterFor(call->Sender()), &answer, &errorText);
        AnswerInvocation(*call, hr, answer, errorText);
    });
    return 1;
}

// The exported object a call is addressed to, or the error for its caller.
int FindTarget(sd_bus_message* message, ExportedObject* target, sd_bus_error* error)
{
    if (const int refused = RefuseStranger(message, error); refused < 0)
        return refused;
    if (!State().exports.Find(sd_bus_message_get_path(message), target))
        return SetHResultError(error, RPC_E_DISCONNECTED, "The object is gone");
    return 1;
}

int OnGetIDsOfNames(sd_bus_message* message, void*, sd_bus_error* error)
{
    ExportedObject target;
    if (const int found = FindTarget(message, &target, error); found <= 0)
        return found;
    char** list = nullptr;
    const int result = sd_bus_message_read_strv(message, &list);
    if (result < 0)
        return result;
    std::vector<std::string> names;
    for (char** entry = list; entry != nullptr && *entry != nullptr; ++entry) {
        names.emplace_back(*entry);
        free(*entry);
    }
    free(list);
    auto call = std::make_shared<IncomingCall>(State().bus, message);
    target.owner->Post([call, object = target.object, names] {
        std::vector<std::wstring> wide;
        for (const std::string& name : names)
            wide.push_back(Utf8ToWide(name));
        std::vector<LPOLESTR> pointers;
        for (std::wstring& name : wide)
            pointers.push_back(name.data());
        std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
        const HRESULT hr =
            object->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(pointers.size()), 0, ids.data());
        if (FAILED(hr)) {
            call->Fail(hr);
            return;
        }
        call->Reply([ids](sd_bus_message* reply) {
            return sd_bus_message_append_array(reply, 'i', ids.data(), ids.size() * sizeof(DISPID));
        });
    });
    return 1;
}

int OnInvoke(sd_bus_message* message, void*, sd_bus_error* error)
{
    ExportedObject target;
    if (const int found = FindTarget(message, &target, error); found <= 0)
        return found;
    std::int32_t dispId = 0;
    std::uint32_t flags = 0;
    std::vector<WireValue> arguments;
    int result = sd_bus_message_read(message, "iu", &dispId, &flags);
    if (result >= 0)
        result = ReadWireArray(message, &arguments);
    if (result < 0)
        return SetHResultError(error, DISP_E_BADVARTYPE, "The arguments are not understood");
    State().HoldReturned(arguments);
    auto call = std::make_shared<IncomingCall>(State().bus, message);
    target.owner->Post([call, object = target.object, dispId, flags, arguments] {
        Variant answer;
        std::string errorText;
        const HRESULT hr = InvokeFromWire(object.Get(), dispId, static_cast<WORD>(flags), arguments,
                                          State().ImporterFor(call->Sender()), &answer, &errorText);
        AnswerInvocation(*call, hr, answer, errorText);
    });
    return 1;
}

int OnRelease(sd_bus_message* message, void*, sd_bus_error*)
{
    const char* sender = sd_bus_message_get_sender(message);
    if (sender != nullptr)
        ReleaseOnOwners(State().exports.Release(sd_bus_message_get_path(message), sender));
    return sd_bus_reply_method_return(message, "");
}

int FindExported(sd_bus*, const char* path, const char*, void* userdata, void** found, sd_bus_error*)
{
    ExportedObject target;
    if (!State().exports.Find(path, &target))
        return 0;
    *found = userdata;
    return 1;
}

int OnNameOwnerChanged(sd_bus_message* message, void*, sd_bus_error*)
{
    const char* name = nullptr;
    const char* oldOwner = nullptr;
    const char* newOwner = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &oldOwner, &newOwner) >= 0 && name[0] == ':' && newOwner[0] == '\0')
        bridge->PeerLeft(name);
    return 0;
}

const sd_bus_vtable kClassesVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("CreateInstance", "s", "o", OnCreateInstance, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("GetActiveObject", "s", "o", OnGetActiveObject, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Invoke", "ssuav", "v", OnClassInvoke, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

const sd_bus_vtable kDispatchVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetIDsOfNames", "as", "ai", OnGetIDsOfNames, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Invoke", "iuav", "v", OnInvoke, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_METHOD("Release", "", "", OnRelease, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

} // namespace

HRESULT BusBridge::Open()
{
    return state.bus.Open([](sd_bus* bus) {
        int result = sd_bus_add_object_vtable(bus, nullptr, kRootPath, kClassesInterface, kClassesVtable, nullptr);
        if (result >= 0)
            result = sd_bus_add_fallback_vtable(bus, nullptr, kObjectsPath, kDispatchInterface, kDispatchVtable,
                                                FindExported, nullptr);
        if (result >= 0)
            result = sd_bus_add_match(bus, nullptr,
                                      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
                                      "interface='org.freedesktop.DBus',member='NameOwnerChanged'",
                                      OnNameOwnerChanged, nullptr);
        return result;
    });
}

ComSessionBus::ComSessionBus()
{
    SetLocalServerBridge(&*bridge);
}

ComSessionBus::~ComSessionBus()
{
    SetLocalServerBridge(nullptr);
    bridge->Stop();
}

HRESULT ComSessionBus::ServeResult() const
{
    return bridge->ServeResult();
}
