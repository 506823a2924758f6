/*
 * Makes a local IDispatch whose name lookups and invocations become bus calls to the object at one
 * connection and path. ImportObject hands out such proxies, reusing the one in state.proxies when
 * there is one, and IsProxy recognises them again. The map holds bare pointers, so a proxy removes
 * its own entry when its last reference goes. proxiesLock orders that final Release against an
 * ImportObject running at the same moment, which could otherwise revive an object about to be
 * deleted.
 */
#include "platform/combus/DispatchProxy.h"

#include "platform/combus/BusBridgeState.h"
#include "platform/combus/BusNames.h"
#include "platform/text/Utf.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <vector>

namespace {
// Asked of an object to learn whether it is one of this process's proxies.
constexpr GUID kProxyIid = MakeGuid("0B1D2B7E-55A0-4C83-8F0D-6E0C2A4F9A31");
} // namespace

class DispatchProxyObject final : public IDispatch {
public:
    DispatchProxyObject(BusBridgeState& state, std::string peer, std::string path)
            : state_(state),
              peer_(std::move(peer)),
              path_(std::move(path))
    {}

    // With the proxies' lock held.
    void AddRefLocked() { count_.fetch_add(1, std::memory_order_relaxed); }

    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        // kProxyIid is answered with the same IDispatch pointer as the real interfaces, which is
        // what lets IsProxy cast the result back.
        if (riid != IUnknown::Iid && riid != IDispatch::Iid && riid != kProxyIid) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG Release() override
    {
        {
            // The count falls and the entry goes under one lock, so a proxy found in the map has a
            // count of at least one. Decrementing outside it would let ImportObject return a proxy
            // already on its way to deletion.
            std::lock_guard guard(state_.proxiesLock);
            const ULONG left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
            if (left != 0)
                return left;
            state_.proxies.erase({peer_, path_});
        }
        // Done after the lock is released, because Post may run its task at once on this thread. A
        // proxy imported meanwhile for the same key rests on its own counted reference, which this
        // drop leaves alone.
        DropRemoteReference(state_, peer_, path_);
        delete this;
        return 0;
    }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count == nullptr)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override
    {
        if (typeInfo != nullptr)
            *typeInfo = nullptr;
        return DISP_E_BADINDEX;
    }

    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT nameCount, LCID, DISPID* dispIds) override
    {
        if (names == nullptr || dispIds == nullptr)
            return E_POINTER;
        std::vector<std::string> texts;
        for (UINT index = 0; index < nameCount; ++index) {
            if (names[index] == nullptr)
                return E_POINTER;
            texts.push_back(WideToUtf8(names[index]));
            // Set beforehand, so a failed bus call leaves DISPID_UNKNOWN rather than stale ids.
            dispIds[index] = DISPID_UNKNOWN;
        }
        std::vector<DISPID> found;
        const HRESULT hr = state_.bus.Call(
            peer_, path_, kDispatchInterface, "GetIDsOfNames",
            [&texts](sd_bus_message* message) {
                // Once a step fails, the rest are skipped and its negative result is what Call
                // sees.
                int result = sd_bus_message_open_container(message, 'a', "s");
                for (const std::string& text : texts) {
                    if (result >= 0)
                        result = sd_bus_message_append_basic(message, 's', text.c_str());
                }
                return result >= 0 ? sd_bus_message_close_container(message) : result;
            },
            [&found](sd_bus_message* reply) {
                const void* ids = nullptr;
                std::size_t size = 0;
                if (sd_bus_message_read_array(reply, 'i', &ids, &size) < 0)
                    return RPC_E_DISCONNECTED;
                // The array lies inside the reply message, so the ids are copied out before the
                // message goes; 12 bytes give 3 ids.
                const auto* first = static_cast<const std::int32_t*>(ids);
                found.assign(first, first + size / sizeof(std::int32_t));
                return S_OK;
            },
            RPC_E_DISCONNECTED);
        if (FAILED(hr))
            return hr;
        // A reply with too few ids would make the loop below read past the end of `found`, so a
        // wrong number counts as a broken peer.
        if (found.size() != nameCount)
            return RPC_E_DISCONNECTED;
        for (UINT index = 0; index < nameCount; ++index)
            dispIds[index] = found[index];
        return S_OK;
    }

    HRESULT Invoke(DISPID dispId, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                   EXCEPINFO* exception, UINT*) override
    {
        if (parameters == nullptr)
            return E_POINTER;
        if (parameters->cArgs > 0 && parameters->rgvarg == nullptr)
            return E_POINTER;
        const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        // The one named argument accepted is the new value of a property put. The message carries
        // no argument names, so a call with others is refused before anything is sent.
        const bool namedValue = put && parameters->cNamedArgs == 1 && parameters->rgdispidNamedArgs != nullptr
            && parameters->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT;
        if (parameters->cNamedArgs != 0 && !namedValue)
            return DISP_E_NONAMEDARGS;
        std::vector<WireValue> arguments(parameters->cArgs);
        const ObjectExporter exporter = state_.ExporterFor(peer_);
        for (UINT index = 0; index < parameters->cArgs; ++index) {
            // DISPPARAMS stores arguments last first, while the wire carries them first to last.
            // With three arguments, arguments[0] takes rgvarg[2]; in a put the new value is
            // rgvarg[0] and so travels last.
            const HRESULT hr = ToWire(parameters->rgvarg[parameters->cArgs - 1 - index], exporter, &arguments[index]);
            if (FAILED(hr))
                return hr;
        }
        WireValue answer;
        std::string errorText;
        const HRESULT hr = state_.bus.Call(
            peer_, path_, kDispatchInterface, "Invoke",
            [&](sd_bus_message* message) {
                const int appended = sd_bus_message_append(message, "iu", static_cast<std::int32_t>(dispId), flags);
                return appended >= 0 ? AppendWireArray(message, arguments) : appended;
            },
            [this, &answer](sd_bus_message* reply) {
                // Runs on the bus's thread while the caller still waits in Call, so `answer` can
                // be filled by reference. Turning it into a VARIANT is left to the calling thread.
                std::vector<WireValue> read(1);
                if (ReadWire(reply, &read[0]) < 0)
                    return RPC_E_DISCONNECTED;
                state_.HoldReturned(read);
                answer = std::move(read[0]);
                return S_OK;
            },
            RPC_E_DISCONNECTED, &errorText);
        // The callee's error arrives as text only, so scode is a plain E_FAIL. The BSTR passes to
        // the caller, who frees it.
        if (hr == DISP_E_EXCEPTION && exception != nullptr) {
            *exception = EXCEPINFO{};
            exception->scode = E_FAIL;
            const std::wstring description = Utf8ToWide(errorText);
            exception->bstrDescription = SysAllocStringLen(description.data(), static_cast<UINT>(description.size()));
        }
        if (FAILED(hr))
            return hr;
        if (result == nullptr)
            return S_OK;
        VariantClear(result);
        return FromWire(answer, state_.ImporterFor(peer_), result);
    }

    // Tells the peer that one reference it counted is gone; nobody waits for the answer.
    static void DropRemoteReference(BusBridgeState& state, const std::string& peer, const std::string& path)
    {
        // The strings are captured by value because the proxy that owns them is deleted right
        // after posting. A null bus means the connection is closed and nobody can be told.
        state.bus.Post([peer, path](sd_bus* bus) {
            if (bus == nullptr)
                return;
            sd_bus_message* message = nullptr;
            if (sd_bus_message_new_method_call(bus, &message, peer.c_str(), path.c_str(), kDispatchInterface, "Release")
                >= 0) {
                sd_bus_message_set_expect_reply(message, 0);
                sd_bus_send(bus, message, nullptr);
            }
            sd_bus_message_unref(message);
        });
    }

    const std::string& Peer() const { return peer_; }
    const std::string& Path() const { return path_; }

private:
    BusBridgeState& state_;
    const std::string peer_;
    const std::string path_;
    // Starts at one, the reference ImportObject gives its caller.
    std::atomic<ULONG> count_{1};
};

HRESULT ImportObject(BusBridgeState& state, const std::string& peer, const std::string& path, IDispatch** object)
{
    if (!sd_bus_object_path_is_valid(path.c_str()))
        return DISP_E_BADVARTYPE;
    {
        std::lock_guard guard(state.proxiesLock);
        const auto known = state.proxies.find({peer, path});
        if (known == state.proxies.end()) {
            auto* proxy = new DispatchProxyObject(state, peer, path);
            // The map takes no reference of its own; if it did, the count could not reach zero
            // through the callers' releases.
            state.proxies.emplace(std::pair{peer, path}, proxy);
            *object = proxy;
            return S_OK;
        }
        known->second->AddRefLocked();
        *object = known->second;
    }
    // The known proxy already holds a remote reference, so the one counted for this hand-over goes
    // back. An object received three times during one proxy's life returns two and keeps one.
    DispatchProxyObject::DropRemoteReference(state, peer, path);
    return S_OK;
}

bool IsProxy(IDispatch* object, std::string* peer, std::string* path)
{
    void* found = nullptr;
    if (object == nullptr || FAILED(object->QueryInterface(kProxyIid, &found)))
        return false;
    // The pointer was stored as an IDispatch*, so it goes back through that type before the
    // downcast.
    auto* proxy = static_cast<DispatchProxyObject*>(static_cast<IDispatch*>(found));
    *peer = proxy->Peer();
    *path = proxy->Path();
    proxy->Release();
    return true;
}
