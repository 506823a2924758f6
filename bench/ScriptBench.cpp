// The script layer's costs: a script calling a C++ method, property get and set on a COM
// object, C++ invoking a script function (calls per second), and making an engine with
// the page scripts' root script and stub (microseconds).
#include "platform/com/ClassFactory.h"
#include "platform/com/ComObject.h"
#include "platform/com/DispatchTable.h"
#include "platform/script/ScriptEngine.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct ICounter : IDispatch {
    static constexpr GUID Iid = MakeGuid("6A1D3C55-0B7E-4B8C-9F3A-2E4D5C6B7A81");

    virtual HRESULT Add(LONG amount, LONG* total) = 0;
    virtual HRESULT get_Value(LONG* value) = 0;
    virtual HRESULT put_Value(LONG value) = 0;
};

// Get and put share id 2, so a script reads and writes one property named Value. Ids of different
// members must differ.
inline constexpr DispatchEntry CounterDispatch[] = {
    DispatchMethod<&ICounter::Add>(L"Add", 1),
    DispatchPropertyGet<&ICounter::get_Value>(L"Value", 2),
    DispatchPropertyPut<&ICounter::put_Value>(L"Value", 2),
};

class Counter : public ComObject<DispatchImpl<ICounter, CounterDispatch>> {
public:
    HRESULT Add(LONG amount, LONG* total) override
    {
        value_ += amount;
        *total = value_;
        return S_OK;
    }
    HRESULT get_Value(LONG* value) override
    {
        *value = value_;
        return S_OK;
    }
    HRESULT put_Value(LONG value) override
    {
        value_ = value;
        return S_OK;
    }

private:
    // Starts at 0 for each new Engine, since each has its own site and counter, and keeps growing
    // over the runs of one benchmark.
    LONG value_ = 0;
};

// A site that gives the counter as the named item "counter".
class Site : public ComObject<IActiveScriptSite> {
public:
    HRESULT GetLCID(LCID* lcid) override
    {
        *lcid = 1033;
        return S_OK;
    }
    // The name is ignored because Engine adds only one named item. Type information is refused,
    // even when the object is asked for as well. The returned pointer carries its own reference,
    // which the caller releases.
    HRESULT GetItemInfo(LPCOLESTR, DWORD mask, IUnknown** item, ITypeInfo** typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        if (mask & SCRIPTINFO_ITYPEINFO)
            return TYPE_E_ELEMENTNOTFOUND;
        *item = counter->Identity();
        (*item)->AddRef();
        return S_OK;
    }
    HRESULT GetDocVersionString(BSTR*) override { return E_NOTIMPL; }
    HRESULT OnScriptTerminate(const VARIANT*, const EXCEPINFO*) override { return S_OK; }
    HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
    HRESULT OnScriptError(IActiveScriptError*) override { return S_OK; }
    HRESULT OnEnterScript() override { return S_OK; }
    HRESULT OnLeaveScript() override { return S_OK; }

    // Holds a reference, so the counter lives at least as long as the site.
    ComPtr<Counter> counter = MakeComObject<Counter>();
};

// The last line sets the global baseClass, which the stub needs, so this text must come before the
// stub.
constexpr const wchar_t* kPageRoot = L"function PageBase(){}\n"
                                     L"PageBase.prototype.InitPage=function(param1, param2, propbag){}\n"
                                     L"PageBase.prototype.RestorePageState=function(propbag){}\n"
                                     L"PageBase.prototype.OnExit=function(propbag, forward){}\n"
                                     L"PageBase.prototype.PostExit=function(){}\n"
                                     L"PageBase.prototype.Unload=function(){}\n"
                                     L"PageBase.prototype.Compact=function(){}\n"
                                     L"PageBase.prototype.OnMessage=function(vmsg){return false;}\n"
                                     L"PageBase.prototype.OnTimeElapsed=function(elapsed){return false;}\n"
                                     L"PageBase.prototype.OnSelect=function(control){return false;}\n"
                                     L"PageBase.prototype.OnControlNotify=function(control, nc, param1, param2){}\n"
                                     L"PageBase.prototype.ShowTooltip=function(str){}\n"
                                     L"PageBase.prototype.OnEvent=function(event){}\n"
                                     L"baseClass = PageBase;\n";
// Runs new baseClass() as soon as it executes and keeps the object in thispage, which GetObject
// hands out.
constexpr const wchar_t* kPageStub = L"var thispage = new baseClass();\n"
                                     L"var page = null;\n"
                                     L"function SetPage(p){page=p;}\n"
                                     L"function GetObject(){return thispage}\n";

// The first two functions loop inside the script, so a single call from C++ covers n crossings
// into the counter. Next goes the other way and is called once per crossing.
constexpr const wchar_t* kLoops = L"function CallMethod(n) { for (var i = 0; i < n; ++i) counter.Add(1); }\n"
                                  L"function GetAndSet(n) { for (var i = 0; i < n; ++i) counter.Value = "
                                  L"counter.Value + 1; }\n"
                                  L"function Next(x) { return x + 1; }\n";

// Spreads the cost of the one outer call over 1,000 inner ones, so it hardly shows in the rate.
constexpr LONG kCallsPerRun = 1000;

struct Engine {
    explicit Engine(const std::wstring& text)
    {
        // Comes first, so that the "javascript" name can be resolved to a class id below.
        RegisterScriptEngine();
        CLSID clsid{};
        CLSIDFromProgID(L"javascript", &clsid);
        CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IActiveScript, reinterpret_cast<void**>(&engine));
        engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void**>(&parser));
        // The parser has to be initialised before it is given any text.
        parser->InitNew();
        // The site goes in before the named item, because the engine asks the site for the object
        // behind "counter".
        engine->SetScriptSite(site.Get());
        engine->AddNamedItem(L"counter", SCRIPTITEM_ISVISIBLE);
        parser->ParseScriptText(text.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE, nullptr, nullptr);
        // Starting the engine runs the global code, so the script's functions and variables are
        // ready when the benchmarks use them.
        engine->SetScriptState(SCRIPTSTATE_STARTED);
        engine->GetScriptDispatch(nullptr, &global);
    }
    // Runs before the members are released, so the engine lets go of the site while both still
    // exist.
    ~Engine() { engine->Close(); }

    // Copies the name because GetIDsOfNames takes writable strings. The id belongs to this
    // engine's global object; callers with a loop look it up once, outside the timing.
    DISPID Lookup(const wchar_t* name)
    {
        std::wstring copy = name;
        LPOLESTR names[] = {copy.data()};
        DISPID dispId = 0;
        global->GetIDsOfNames(IID_NULL, names, 1, 0, &dispId);
        return dispId;
    }

    // Passes exactly one positional argument and no named ones. The parameters point at a local,
    // which is enough because Invoke finishes before the return.
    HRESULT Call(DISPID dispId, LONG argument, VARIANT* result)
    {
        Variant value(argument);
        DISPPARAMS parameters{&value, nullptr, 1, 0};
        return global->Invoke(dispId, IID_NULL, 0, DISPATCH_METHOD, &parameters, result, nullptr, nullptr);
    }

    ComPtr<Site> site = MakeComObject<Site>();
    ComPtr<IActiveScript> engine;
    ComPtr<IActiveScriptParse> parser;
    ComPtr<IDispatch> global;
};

// The engine is made and the function looked up before the loop, so only the calls are timed.
void RunLoop(benchmark::State& state, const wchar_t* function)
{
    Engine engine(kLoops);
    DISPID dispId = engine.Lookup(function);
    for (auto _ : state) {
        Variant result;
        engine.Call(dispId, kCallsPerRun, &result);
    }
    // 500 iterations count as 500 * 1,000 = 500,000 calls, which the rate counter divides by the
    // measured time. For GetAndSet, one such call is a get and a put together.
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kCallsPerRun), benchmark::Counter::kIsRate);
}

void ScriptCallsCppMethod(benchmark::State& state)
{
    RunLoop(state, L"CallMethod");
}
BENCHMARK(ScriptCallsCppMethod);

void ScriptGetsAndSetsProperty(benchmark::State& state)
{
    RunLoop(state, L"GetAndSet");
}
BENCHMARK(ScriptGetsAndSetsProperty);

void CppInvokesScriptFunction(benchmark::State& state)
{
    Engine engine(kLoops);
    DISPID dispId = engine.Lookup(L"Next");
    for (auto _ : state) {
        // A fresh result each time, as Invoke writes into it without regard to an old value.
        Variant result;
        engine.Call(dispId, 41, &result);
        benchmark::DoNotOptimize(result.lVal);
    }
    // No factor here: each iteration is one call into the script.
    state.counters["calls_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CppInvokesScriptFunction);

void EngineWithPageStub(benchmark::State& state)
{
    for (auto _ : state) {
        // Made inside the loop, so creating, parsing, starting and closing the engine are all
        // measured.
        Engine engine(std::wstring(kPageRoot) + kPageStub);
        // Declared after the engine and therefore destroyed first, which releases the page object
        // before the engine closes.
        Variant page;
        DISPPARAMS none{};
        // Fetches thispage, so the measured work includes a first call into the finished script.
        engine.global->Invoke(engine.Lookup(L"GetObject"), IID_NULL, 0, DISPATCH_METHOD, &none, &page, nullptr,
                              nullptr);
        benchmark::DoNotOptimize(page.pdispVal);
    }
}
BENCHMARK(EngineWithPageStub)->Unit(benchmark::kMicrosecond);

} // namespace
