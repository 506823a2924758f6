#pragma once
// The Duktape heap of one script engine and the bridge between its values and COM
// (internal to the script layer). ScriptEngine drives it; the dispatch wrappers it
// hands out share it, so they can tell once it has closed.
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/script/ActiveScript.h"

#include "duktape.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class ComProxy;
class EnumeratorState;
class ScriptObjectDispatch;

// What the engine knows of one thrown value.
struct ScriptErrorDetails {
    std::wstring source;
    std::wstring description;
    HRESULT number = E_FAIL;
    DWORD_PTR cookie = 0;
    ULONG line = 0;
    std::wstring lineText;
    bool reported = false;
};

class ScriptCore : public std::enable_shared_from_this<ScriptCore> {
public:
    ScriptCore();
    ~ScriptCore();
    ScriptCore(const ScriptCore&) = delete;
    ScriptCore& operator=(const ScriptCore&) = delete;

    // Makes the heap and its globals; false when memory runs out.
    bool Open();
    // Releases every COM reference the scripts hold and destroys the heap.
    void Close();
    bool IsUsable() const { return ctx_ && !closing_ && std::this_thread::get_id() == thread_; }
    duk_context* Context() const { return ctx_; }

    void SetSite(IActiveScriptSite* site);
    IActiveScriptSite* Site() const { return site_.Get(); }

    HRESULT ParseBlock(std::wstring_view code, DWORD_PTR cookie, ULONG startLine, bool runNow);
    // Runs the blocks parsed before the start, in parse order.
    void RunPendingBlocks();
    HRESULT AddNamedItem(std::wstring_view name);
    HRESULT AddTypeLibrary(REFGUID libid, WORD major, WORD minor);
    // An IDispatch over the global object.
    HRESULT GlobalDispatch(IDispatch** dispatch);

    // Values. PushVariant and ToVariant run inside protected calls and throw script
    // errors (DISP_E_TYPEMISMATCH, E_OUTOFMEMORY) on values that do not convert.
    void PushVariant(const VARIANT& value);
    void ToVariant(duk_idx_t index, VARIANT* value);
    [[noreturn]] void ThrowHresult(HRESULT hr, std::wstring_view description = {});

    // Runs body(ctx) inside duk_safe_call; body leaves at most one value. On success
    // that value (or undefined) is on the stack top, on failure the error: the caller
    // pops it. The return is DUK_EXEC_SUCCESS or DUK_EXEC_ERROR.
    template <class Body>
    duk_int_t Protected(Body& body, duk_idx_t argumentCount = 0)
    {
        return duk_safe_call(ctx_, &Trampoline<Body>, &body, argumentCount, 1);
    }

    // Host entry into script: OnEnterScript, the call, OnLeaveScript. A thrown value
    // is reported to the site once and gives SCRIPT_E_REPORTED; exception (when
    // given) receives the error.
    template <class Body>
    HRESULT EnterScript(Body& body, EXCEPINFO* exception)
    {
        EnterGuard guard(*this);
        if (Protected(body) == DUK_EXEC_SUCCESS)
            return S_OK;
        return HandleEscapedError(exception);
    }

    // Stash of objects held for C++ (dispatch wrappers): keeps the object at `index`
    // alive under a new key.
    uint32_t Hold(duk_idx_t index);
    void PushHeld(uint32_t key);
    void Drop(uint32_t key);

    // Stable, positive DISPIDs for script member names.
    DISPID DispIdForName(const std::wstring& name);
    const std::wstring* NameForDispId(DISPID dispId) const;

    // COM proxies (ComProxy.cpp): one proxy per COM identity while it lives. The
    // proxy's target keeps the proxy, and its finalizer forgets the record.
    void PushComObject(IDispatch* object);
    // The record of a proxy object, or of a proxy's target; null for other objects.
    ComProxy* FindProxy(void* proxy) const;
    ComProxy* FindProxyTarget(void* target) const;
    void ForgetProxyTarget(void* target);
    // Invokes a member with the arguments at [first, first + count) and pushes the
    // result; a failure becomes a script error carrying the HRESULT.
    void InvokeCom(IDispatch* object, DISPID dispId, WORD flags, duk_idx_t first, duk_idx_t count);

    // Enumerator states (ScriptEnumerator.cpp), keyed by their script object and
    // released by its finalizer or at Close.
    void AddEnumerator(void* object, std::unique_ptr<EnumeratorState> state);
    EnumeratorState* FindEnumerator(void* object) const;
    void ForgetEnumerator(void* object);

    // Dispatch wrappers of script objects (ScriptValues.cpp): one per object while it
    // lives, so that C++ sees one COM identity however often the object crosses. The
    // lock is held while a wrapper's count drops, so a wrapper found here is not going.
    std::recursive_mutex& WrappersLock() { return wrappersLock_; }
    // The living wrapper of the script object with a reference added, or null.
    IDispatch* FindWrapper(void* object);
    void AddWrapper(void* object, ScriptObjectDispatch* wrapper);
    // Called by a wrapper as it goes, under the lock.
    void ForgetWrapper(void* object, ScriptObjectDispatch* wrapper);

    // The interrupt check of the executor: asks the site's QueryContinue about once a
    // second of continuous execution.
    bool ShouldInterrupt();

    static ScriptCore* From(duk_context* ctx);

private:
    struct Block {
        DWORD_PTR cookie;
        ULONG startLine;
        std::wstring text;
    };

    class EnterGuard {
    public:
        explicit EnterGuard(ScriptCore& core);
        ~EnterGuard();

    private:
        ScriptCore& core_;
    };

    template <class Body>
    static duk_ret_t Trampoline(duk_context* ctx, void* body)
    {
        (void)ctx;
        return (*static_cast<Body*>(body))();
    }

    void DefineGlobals();
    void DefineProxyHandler();
    void DefineEnumerator();
    HRESULT RunBlock(size_t index);
    // Reads the error on the stack top (and pops it), reporting it unless it was.
    HRESULT HandleEscapedError(EXCEPINFO* exception);
    ScriptErrorDetails ReadError();
    void Report(const ScriptErrorDetails& details);
    void LocateBlock(const std::string& fileName, ScriptErrorDetails& details) const;

    duk_context* ctx_ = nullptr;
    std::thread::id thread_;
    bool closing_ = false;
    ComPtr<IActiveScriptSite> site_;
    ComPtr<IActiveScriptSiteInterruptPoll> poll_;

    std::vector<Block> blocks_;
    std::vector<size_t> pendingBlocks_;
    uint32_t nextHeldKey_ = 1;
    // The held objects' addresses (values that are no object are looked up by key).
    std::unordered_map<uint32_t, void*> heldObjects_;
    std::unordered_map<std::wstring, DISPID> dispIds_;
    std::vector<std::wstring> dispNames_;

    std::unordered_map<IUnknown*, std::unique_ptr<ComProxy>> proxiesByIdentity_;
    std::unordered_map<void*, ComProxy*> proxiesByTarget_;
    std::unordered_map<void*, ComProxy*> proxiesByProxy_;
    std::unordered_map<void*, std::unique_ptr<EnumeratorState>> enumerators_;
    std::recursive_mutex wrappersLock_;
    std::unordered_map<void*, ScriptObjectDispatch*> wrappers_;

    int depth_ = 0;
    bool interrupted_ = false;
    std::chrono::steady_clock::time_point lastPoll_;
};

// A COM object as the scripts see it.
class ComProxy {
public:
    ComProxy(ComPtr<IDispatch> dispatch, ComPtr<IUnknown> identity);

    IDispatch* Dispatch() const { return dispatch_.Get(); }
    IUnknown* Identity() const { return identity_.Get(); }
    // The member's DISPID (cached), DISPID_UNKNOWN when the object does not know it.
    DISPID Lookup(const std::wstring& name);
    // Whether reading the member calls it (a method, or a get that takes arguments),
    // and whether it can be read at all.
    void Describe(DISPID dispId, bool* callable, bool* readable);
    // How an object is assigned: PROPERTYPUTREF when the member has only that.
    WORD ObjectPutKind(DISPID dispId);

    void* target = nullptr; // heap pointers of the proxy's target and of the proxy
    void* proxy = nullptr;

private:
    ComPtr<IDispatch> dispatch_;
    ComPtr<IUnknown> identity_;
    ComPtr<IDispatchMemberInfo> memberInfo_;
    std::unordered_map<std::wstring, DISPID> dispIds_;
};

// Hidden property keys.
inline constexpr const char* kHiddenProxy = DUK_HIDDEN_SYMBOL("proxy");
inline constexpr const char* kHiddenReported = DUK_HIDDEN_SYMBOL("reported");

class EnumeratorState {
public:
    explicit EnumeratorState(ComPtr<IEnumVARIANT> items) : items_(std::move(items)) {}
    // Fetches the next item; at the end (or on failure) atEnd becomes true.
    HRESULT MoveNext();
    HRESULT MoveFirst();
    bool AtEnd() const { return atEnd_; }
    const VARIANT& Item() const { return item_; }

private:
    ComPtr<IEnumVARIANT> items_;
    Variant item_;
    bool atEnd_ = true;
};

// Runs a native function's body, turning our own exceptions into script errors:
// std::bad_alloc becomes E_OUTOFMEMORY. Duktape's own unwinding passes untouched.
template <class Body>
duk_ret_t HostFunction(duk_context* ctx, Body body)
{
    HRESULT hr = E_OUTOFMEMORY;
    try {
        return body();
    } catch (const std::bad_alloc&) {
        hr = E_OUTOFMEMORY;
    }
    ScriptCore::From(ctx)->ThrowHresult(hr);
}
