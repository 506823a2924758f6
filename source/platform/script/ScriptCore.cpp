/*
 * Runs a host's JavaScript on a Duktape heap that belongs to one ScriptCore. Open creates the heap
 * and its globals; ParseBlock compiles code into a table in the heap's stash, and RunBlock takes
 * it out again and calls it, at once or from RunPendingBlocks. Hold keeps a script value alive
 * under a number until Drop. An error that leaves a script goes through HandleEscapedError, which
 * reads the value, traces it to its source block and reports it to the site once. Close destroys
 * the heap before the tables that refer into it are cleared.
 */
#include "platform/script/ScriptCore.h"

#include "platform/script/CesuText.h"
#include "platform/script/ScriptErrorInfo.h"
#include "platform/script/ScriptObjectDispatch.h"
#include "platform/script/TypeLibraries.h"

#include <cstdio>
#include <cstdlib>

namespace {
constexpr const char* kHeldObjects = DUK_HIDDEN_SYMBOL("held");
constexpr const char* kBlocks = DUK_HIDDEN_SYMBOL("blocks");
constexpr const char* kItemName = DUK_HIDDEN_SYMBOL("item");
constexpr const char* kBlockPrefix = "block:";
constexpr auto kPollInterval = std::chrono::seconds(1);

void FatalError(void*, const char* message)
{
    // An error outside every protected call: the heap cannot go on.
    std::fprintf(stderr, "script engine: fatal error: %s\n", message ? message : "");
    // Duktape does not allow its fatal error handler to return.
    std::abort();
}

std::wstring DescribeHresult(HRESULT hr)
{
    // The text takes 28 characters with its terminator.
    wchar_t text[48];
    std::swprintf(text, 48, L"Automation error 0x%08X", static_cast<unsigned>(hr));
    return text;
}

duk_ret_t ScriptEngineName(duk_context* ctx)
{
    duk_push_string(ctx, "JavaScript");
    return 1;
}

// A Duktape C function has no captured state, so each number gets an instantiation of its own.
template <int Value>
duk_ret_t PushVersion(duk_context* ctx)
{
    duk_push_int(ctx, Value);
    return 1;
}

duk_ret_t NamedItemGetter(duk_context* ctx)
{
    return HostFunction(ctx, [ctx]() -> duk_ret_t {
        ScriptCore* core = ScriptCore::From(ctx);
        duk_push_current_function(ctx);
        duk_get_prop_string(ctx, -1, kItemName);
        duk_size_t length = 0;
        const char* name8 = duk_get_lstring(ctx, -1, &length);
        std::wstring name = Cesu8ToWide({name8, length});
        ComPtr<IUnknown> item;
        HRESULT hr =
            core->Site() ? core->Site()->GetItemInfo(name.c_str(), SCRIPTINFO_IUNKNOWN, &item, nullptr) : E_UNEXPECTED;
        if (FAILED(hr))
            core->ThrowHresult(hr, L"'" + name + L"' is not available");
        // A null item is not kept: the getter stays in place and the site is asked again at the
        // next read.
        if (!item) {
            duk_push_null(ctx);
            return 1;
        }
        ComPtr<IDispatch> dispatch;
        hr = item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
        if (FAILED(hr))
            core->ThrowHresult(hr);
        core->PushComObject(dispatch.Get());
        // Kept for the engine's life: the global becomes a plain read-only value.
        duk_push_global_object(ctx);
        // name8 is still valid here, because the string it points into has stayed on the value
        // stack.
        duk_push_lstring(ctx, name8, length);
        duk_dup(ctx, -3);
        // Needs no force flag, since AddNamedItem left the property configurable.
        duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE);
        duk_pop(ctx);
        return 1;
    });
}
}

// Bridges a C callback to ShouldInterrupt: udata has to be a ScriptCore or null, and 1 means that
// the script is to stop.
extern "C" int LumaroScriptTimeoutCheck(void* udata)
{
    return udata && static_cast<ScriptCore*>(udata)->ShouldInterrupt() ? 1 : 0;
}

ScriptCore::ScriptCore() : thread_(std::this_thread::get_id())
{}

ScriptCore::~ScriptCore()
{
    Close();
}

// The heap's user pointer is the ScriptCore that Open passed, so a C function finds its engine
// without a lookup that a script could influence.
ScriptCore* ScriptCore::From(duk_context* ctx)
{
    duk_memory_functions functions{};
    duk_get_memory_functions(ctx, &functions);
    return static_cast<ScriptCore*>(functions.udata);
}

bool ScriptCore::Open()
{
    ctx_ = duk_create_heap(nullptr, nullptr, nullptr, this, FatalError);
    if (!ctx_)
        return false;
    auto body = [this]() -> duk_ret_t {
        DefineGlobals();
        DefineProxyHandler();
        DefineEnumerator();
        return 0;
    };
    bool opened = Protected(body) == DUK_EXEC_SUCCESS;
    // Protected leaves one value on the stack, a result or an error, and it is taken off either
    // way.
    duk_pop(ctx_);
    if (!opened)
        Close();
    return opened;
}

void ScriptCore::Close()
{
    // A repeated call does nothing, so the destructor can follow an explicit Close.
    if (!ctx_)
        return;
    // Raised before the finalizers run, as the COM releases they make may call back into this
    // object.
    closing_ = true;
    // Finalizers run here and release what they hold; whatever they leave goes below.
    duk_destroy_heap(ctx_);
    ctx_ = nullptr;
    // The held objects' addresses went with the heap that held them.
    heldObjects_.clear();
    proxiesByTarget_.clear();
    proxiesByProxy_.clear();
    // Moved out first: releasing an object may call back, and must not meet a member table that is
    // halfway through being cleared.
    auto proxies = std::move(proxiesByIdentity_);
    proxies.clear();
    auto enumerators = std::move(enumerators_);
    enumerators.clear();
    poll_.Reset();
    site_.Reset();
}

void ScriptCore::SetSite(IActiveScriptSite* site)
{
    site_ = site;
    // A null site must not leave the former site's poll behind.
    poll_.Reset();
    if (site)
        site->QueryInterface(IActiveScriptSiteInterruptPoll::Iid, reinterpret_cast<void**>(&poll_));
}

void ScriptCore::DefineGlobals()
{
    // Scripts cannot reach the global stash, so they can neither see nor remove the held objects
    // and compiled blocks.
    duk_push_global_stash(ctx_);
    duk_push_object(ctx_);
    duk_put_prop_string(ctx_, -2, kHeldObjects);
    duk_push_object(ctx_);
    duk_put_prop_string(ctx_, -2, kBlocks);
    duk_pop(ctx_);

    duk_push_global_object(ctx_);
    duk_push_c_function(ctx_, ScriptEngineName, 0);
    duk_put_prop_string(ctx_, -2, "ScriptEngine");
    duk_push_c_function(ctx_, PushVersion<5>, 0);
    duk_put_prop_string(ctx_, -2, "ScriptEngineMajorVersion");
    duk_push_c_function(ctx_, PushVersion<8>, 0);
    duk_put_prop_string(ctx_, -2, "ScriptEngineMinorVersion");
    duk_push_c_function(ctx_, PushVersion<0>, 0);
    duk_put_prop_string(ctx_, -2, "ScriptEngineBuildVersion");
    duk_pop(ctx_);
}

HRESULT ScriptCore::ParseBlock(std::wstring_view code, DWORD_PTR cookie, ULONG startLine, bool runNow)
{
    size_t index = blocks_.size();
    // Entered before compiling, because LocateBlock needs the entry when the compilation itself
    // fails.
    blocks_.push_back({cookie, startLine, std::wstring(code)});
    std::string source = WideToCesu8(code);
    // The index is the position in blocks_, the slot in the stash table and part of the file name:
    // the third block is "block:2", from which LocateBlock gets back to it.
    std::string fileName = kBlockPrefix + std::to_string(index);
    auto body = [&]() -> duk_ret_t {
        duk_push_global_stash(ctx_);
        duk_get_prop_string(ctx_, -1, kBlocks);
        duk_push_lstring(ctx_, source.data(), source.size());
        duk_push_string(ctx_, fileName.c_str());
        // Compiles without running, and replaces source and file name on the stack with the
        // function that the next line stores.
        duk_compile(ctx_, 0);
        duk_put_prop_index(ctx_, -2, static_cast<duk_uarridx_t>(index));
        return 0;
    };
    if (Protected(body) != DUK_EXEC_SUCCESS)
        return HandleEscapedError(nullptr);
    duk_pop(ctx_);
    if (runNow)
        return RunBlock(index);
    pendingBlocks_.push_back(index);
    return S_OK;
}

void ScriptCore::RunPendingBlocks()
{
    // Taken over as a whole, since a running block can lead the host to parse more, which would
    // change the list during the loop.
    std::vector<size_t> pending = std::move(pendingBlocks_);
    pendingBlocks_.clear();
    // A failed block does not hold up those after it; when a block leads the host to close the
    // engine, the rest are skipped.
    for (size_t index : pending)
        if (ctx_)
            RunBlock(index);
}

HRESULT ScriptCore::RunBlock(size_t index)
{
    auto body = [&]() -> duk_ret_t {
        duk_push_global_stash(ctx_);
        duk_get_prop_string(ctx_, -1, kBlocks);
        duk_get_prop_index(ctx_, -1, static_cast<duk_uarridx_t>(index));
        // The block is meant to run once: the stack keeps the function alive during the call, and
        // afterwards the heap can free it.
        duk_del_prop_index(ctx_, -2, static_cast<duk_uarridx_t>(index));
        // The global object becomes the value of "this" in the block's top-level code.
        duk_push_global_object(ctx_);
        duk_call_method(ctx_, 0);
        return 0;
    };
    HRESULT hr = EnterScript(body, nullptr);
    if (SUCCEEDED(hr))
        duk_pop(ctx_);
    return hr;
}

HRESULT ScriptCore::AddNamedItem(std::wstring_view name)
{
    std::string name8 = WideToCesu8(name);
    auto body = [&]() -> duk_ret_t {
        duk_push_global_object(ctx_);
        duk_push_lstring(ctx_, name8.data(), name8.size());
        duk_push_c_function(ctx_, NamedItemGetter, 0);
        duk_push_lstring(ctx_, name8.data(), name8.size());
        duk_put_prop_string(ctx_, -2, kItemName);
        // Configurable, so that NamedItemGetter can replace itself with the value; forced, so that
        // the item takes the place of a global that already has this name.
        duk_def_prop(ctx_, -3,
                     DUK_DEFPROP_HAVE_GETTER | DUK_DEFPROP_SET_CONFIGURABLE | DUK_DEFPROP_SET_ENUMERABLE
                         | DUK_DEFPROP_FORCE);
        return 0;
    };
    HRESULT hr = Protected(body) == DUK_EXEC_SUCCESS ? S_OK : E_OUTOFMEMORY;
    duk_pop(ctx_);
    return hr;
}

HRESULT ScriptCore::AddTypeLibrary(REFGUID libid, WORD major, WORD minor)
{
    std::vector<TypeLibraryConstant> constants;
    HRESULT hr = FindTypeLibrary(libid, major, minor, &constants);
    if (FAILED(hr))
        return hr;
    auto body = [&]() -> duk_ret_t {
        duk_push_global_object(ctx_);
        // The force flag lets a constant replace a global of the same name: when two libraries
        // share a name, the one added later counts.
        for (const TypeLibraryConstant& constant : constants) {
            std::string name8 = WideToCesu8(constant.name);
            duk_push_lstring(ctx_, name8.data(), name8.size());
            duk_push_int(ctx_, constant.value);
            duk_def_prop(ctx_, -3,
                         DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_CLEAR_WRITABLE | DUK_DEFPROP_SET_ENUMERABLE
                             | DUK_DEFPROP_FORCE);
        }
        return 0;
    };
    hr = Protected(body) == DUK_EXEC_SUCCESS ? S_OK : E_OUTOFMEMORY;
    duk_pop(ctx_);
    return hr;
}

HRESULT ScriptCore::GlobalDispatch(IDispatch** dispatch)
{
    uint32_t key = 0;
    auto body = [&]() -> duk_ret_t {
        duk_push_global_object(ctx_);
        key = Hold(-1);
        return 0;
    };
    bool held = Protected(body) == DUK_EXEC_SUCCESS;
    duk_pop(ctx_);
    if (!held)
        return E_OUTOFMEMORY;
    // shared_from_this needs this ScriptCore to be owned by a shared_ptr already.
    ComPtr<ScriptObjectDispatch> wrapper = MakeComObject<ScriptObjectDispatch>(shared_from_this(), key, nullptr);
    if (!wrapper) {
        // With no wrapper to answer for the key, the global object would stay held until Close.
        Drop(key);
        return E_OUTOFMEMORY;
    }
    *dispatch = wrapper.Detach();
    return S_OK;
}

// Stores a value in the stash table, which keeps it from being collected, and leaves the stack as
// it was. Keys count up; Drop does not give one back for reuse.
uint32_t ScriptCore::Hold(duk_idx_t index)
{
    // Made absolute because the pushes below would shift a relative index such as -1.
    index = duk_normalize_index(ctx_, index);
    uint32_t key = nextHeldKey_++;
    duk_push_global_stash(ctx_);
    duk_get_prop_string(ctx_, -1, kHeldObjects);
    duk_dup(ctx_, index);
    duk_put_prop_index(ctx_, -2, key);
    duk_pop_2(ctx_);
    // Null for a value without a heap address, such as a number; PushHeld then goes through the
    // table.
    if (void* object = duk_get_heapptr(ctx_, index))
        heldObjects_.emplace(key, object);
    return key;
}

void ScriptCore::PushHeld(uint32_t key)
{
    // An object the table keeps reachable stays where it is: pushed by its address,
    // without the table's lookup of the key as a property name.
    if (const auto held = heldObjects_.find(key); held != heldObjects_.end()) {
        duk_push_heapptr(ctx_, held->second);
        return;
    }
    duk_push_global_stash(ctx_);
    duk_get_prop_string(ctx_, -1, kHeldObjects);
    // A key that is no longer in the table gives undefined.
    duk_get_prop_index(ctx_, -1, key);
    duk_remove(ctx_, -2);
    duk_remove(ctx_, -2);
}

void ScriptCore::Drop(uint32_t key)
{
    // The address has to go too: once the table lets go of the object, the heap may free it and
    // PushHeld would push a dangling pointer.
    heldObjects_.erase(key);
    if (!IsUsable())
        return;
    auto body = [&]() -> duk_ret_t {
        duk_push_global_stash(ctx_);
        duk_get_prop_string(ctx_, -1, kHeldObjects);
        duk_del_prop_index(ctx_, -1, key);
        return 0;
    };
    Protected(body);
    duk_pop(ctx_);
}

// Numbers names from 1 in the order they are first asked for, so that 0 (DISPID_VALUE) and the
// negative ids keep their reserved meanings. A name keeps its number.
DISPID ScriptCore::DispIdForName(const std::wstring& name)
{
    auto found = dispIds_.find(name);
    if (found != dispIds_.end())
        return found->second;
    dispNames_.push_back(name);
    auto dispId = static_cast<DISPID>(dispNames_.size());
    dispIds_.emplace(name, dispId);
    return dispId;
}

const std::wstring* ScriptCore::NameForDispId(DISPID dispId) const
{
    // Id 1 is dispNames_[0]; zero, negative and unassigned ids give null.
    if (dispId < 1 || static_cast<size_t>(dispId) > dispNames_.size())
        return nullptr;
    return &dispNames_[static_cast<size_t>(dispId) - 1];
}

void ScriptCore::ThrowHresult(HRESULT hr, std::wstring_view description)
{
    std::string message = WideToCesu8(description.empty() ? DescribeHresult(hr) : std::wstring(description));
    // Passed through "%s" so that a percent sign in the description is not read as a format.
    duk_push_error_object_raw(ctx_, DUK_ERR_ERROR, nullptr, 0, "%s", message.c_str());
    // Scripts see the code as a signed number: 0x80004005 reads as -2147467259.
    duk_push_int(ctx_, static_cast<duk_int_t>(hr));
    duk_put_prop_string(ctx_, -2, "number");
    // Pushed with its length, so text after an embedded NUL survives here, although the message
    // above ends there.
    duk_push_lstring(ctx_, message.data(), message.size());
    duk_put_prop_string(ctx_, -2, "description");
    if (hr == SCRIPT_E_REPORTED) {
        // The inner script error was reported where it left its script.
        duk_push_true(ctx_);
        duk_put_prop_string(ctx_, -2, kHiddenReported);
    }
    duk_throw_raw(ctx_);
    std::abort(); // not reached: the throw unwinds, but its declaration does not say so
}

ScriptCore::EnterGuard::EnterGuard(ScriptCore& core) : core_(core)
{
    // Only the outermost entry restarts the clock and clears the stop; script that the host calls
    // from within a script shares both with its caller.
    if (core_.depth_++ == 0) {
        core_.interrupted_ = false;
        core_.lastPoll_ = std::chrono::steady_clock::now();
    }
    if (core_.site_)
        core_.site_->OnEnterScript();
}

ScriptCore::EnterGuard::~EnterGuard()
{
    // Tested anew, as Close may have released the site meanwhile. The depth falls afterwards, so
    // script run from OnLeaveScript still counts as nested.
    if (core_.site_)
        core_.site_->OnLeaveScript();
    --core_.depth_;
}

bool ScriptCore::ShouldInterrupt()
{
    // Stays set until the next outermost entry, so a script that catches the interruption is
    // stopped again at the next check.
    if (interrupted_)
        return true;
    if (!poll_)
        return false;
    auto now = std::chrono::steady_clock::now();
    if (now - lastPoll_ < kPollInterval)
        return false;
    // Noted before the site is asked, so that a check made during QueryContinue does not ask again
    // at once.
    lastPoll_ = now;
    interrupted_ = poll_->QueryContinue() == S_FALSE;
    return interrupted_;
}

// Expects the error on top of the stack and takes it off. The strings put into exception are the
// caller's to free.
HRESULT ScriptCore::HandleEscapedError(EXCEPINFO* exception)
{
    ScriptErrorDetails details = ReadError();
    if (!details.reported)
        Report(details);
    if (exception) {
        *exception = EXCEPINFO{};
        exception->bstrSource = SysAllocString(details.source.c_str());
        exception->bstrDescription =
            SysAllocStringLen(details.description.data(), static_cast<UINT>(details.description.size()));
        exception->scode = details.number;
    }
    return SCRIPT_E_REPORTED;
}

ScriptErrorDetails ScriptCore::ReadError()
{
    ScriptErrorDetails details;
    details.source = L"JavaScript runtime error";
    std::string fileName;
    // Protected because reading a property of a thrown object may run a script's getter, which can
    // throw in turn; what was read until then is kept.
    auto body = [&]() -> duk_ret_t {
        // A safe call shares its caller's frame: the error is the top value.
        duk_idx_t error = duk_get_top(ctx_) - 1;
        auto readText = [&](const char* key, std::wstring* text) {
            duk_get_prop_string(ctx_, error, key);
            bool found = duk_is_string(ctx_, -1);
            if (found) {
                duk_size_t length = 0;
                const char* value = duk_get_lstring(ctx_, -1, &length);
                *text = Cesu8ToWide({value, length});
            }
            duk_pop(ctx_);
            return found;
        };
        // Scripts may throw a plain value: throw "x" gives the description x.
        if (!duk_is_object(ctx_, error)) {
            details.description = Cesu8ToWide(duk_safe_to_string(ctx_, error));
            return 0;
        }
        details.reported = duk_get_prop_string(ctx_, error, kHiddenReported) && duk_to_boolean(ctx_, -1);
        duk_pop(ctx_);
        // ThrowHresult's description comes first, then the message of an ordinary Error, then the
        // value turned into text.
        if (!readText("description", &details.description) && !readText("message", &details.description))
            details.description = Cesu8ToWide(duk_safe_to_string(ctx_, error));
        // Going through uint32 accepts both spellings of a code: -2147467259 and 2147500037 both
        // give 0x80004005.
        duk_get_prop_string(ctx_, error, "number");
        if (duk_is_number(ctx_, -1))
            details.number = static_cast<HRESULT>(static_cast<int32_t>(duk_to_uint32(ctx_, -1)));
        duk_pop(ctx_);
        std::wstring name;
        if (readText("name", &name) && name == L"SyntaxError")
            details.source = L"JavaScript compilation error";
        duk_get_prop_string(ctx_, error, "lineNumber");
        if (duk_is_number(ctx_, -1))
            details.line = duk_to_uint32(ctx_, -1);
        duk_pop(ctx_);
        duk_get_prop_string(ctx_, error, "fileName");
        if (duk_is_string(ctx_, -1))
            fileName = duk_get_string(ctx_, -1);
        duk_pop(ctx_);
        // The mark sits on the error object and travels with it when it is thrown on through outer
        // scripts; details keeps the state from before.
        duk_push_true(ctx_);
        duk_put_prop_string(ctx_, error, kHiddenReported);
        return 0;
    };
    Protected(body, 1);
    duk_pop(ctx_);
    if (details.description.empty())
        details.description = L"Script error";
    LocateBlock(fileName, details);
    return details;
}

void ScriptCore::LocateBlock(const std::string& fileName, ScriptErrorDetails& details) const
{
    ULONG scriptLine = details.line;
    details.line = 0;
    // Searching backwards from position 0 can match only at the start, so this tests for the
    // prefix.
    if (fileName.rfind(kBlockPrefix, 0) != 0)
        return;
    size_t index = std::strtoul(fileName.c_str() + std::char_traits<char>::length(kBlockPrefix), nullptr, 10);
    if (index >= blocks_.size())
        return;
    const Block& block = blocks_[index];
    details.cookie = block.cookie;
    ULONG zeroBased = scriptLine > 0 ? scriptLine - 1 : 0;
    details.line = zeroBased + block.startLine;
    size_t start = 0;
    // Steps over zeroBased line ends to the start of the error's line; a text with fewer lines
    // ends at npos and sets no line text.
    for (ULONG line = 0; line < zeroBased && start != std::wstring::npos; ++line) {
        start = block.text.find(L'\n', start);
        if (start != std::wstring::npos)
            ++start;
    }
    if (start != std::wstring::npos) {
        size_t end = block.text.find(L'\n', start);
        details.lineText = block.text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // Text with CR LF line ends would otherwise keep the CR.
        if (!details.lineText.empty() && details.lineText.back() == L'\r')
            details.lineText.pop_back();
    }
}

void ScriptCore::Report(const ScriptErrorDetails& details)
{
    if (!site_)
        return;
    ComPtr<ScriptErrorInfo> error = MakeComObject<ScriptErrorInfo>(details);
    if (!error)
        return;
    ComPtr<IActiveScriptSiteDebug32> debug;
    if (SUCCEEDED(site_->QueryInterface(IActiveScriptSiteDebug32::Iid, reinterpret_cast<void**>(&debug))) && debug) {
        BOOL enterDebugger = FALSE;
        // Starts as TRUE, so a debug site that leaves it alone still gets OnScriptError, as does
        // one whose call fails.
        BOOL callOnScriptError = TRUE;
        if (SUCCEEDED(debug->OnScriptErrorDebug(error.Get(), &enterDebugger, &callOnScriptError)) && !callOnScriptError)
            return;
    }
    site_->OnScriptError(error.Get());
}
