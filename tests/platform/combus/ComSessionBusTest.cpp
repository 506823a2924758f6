/*
 * Runs COM calls between two processes over a private D-Bus session bus. For each test the fixture
 * starts a bus, points the environment at it and launches a server, and the test then works with
 * proxies for the server's objects. Calls go out through IDispatch, and events come back the same
 * way to a receiver that lives in this process. The last test leaves the proxies out and calls the
 * bus interface with a command-line tool, as the same user and as another one.
 */
#include <gtest/gtest.h>

#include "BusTestObject.h"
#include "platform/com/ComIdentity.h"
#include "platform/com/ComObject.h"
#include "platform/com/RunningObjectTable.h"
#include "platform/combus/ComSessionBus.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/Thread.h"
#include "support/ChildProcess.h"
#include "support/PrivateBus.h"
#include "support/ProgramRun.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// An event receiver of this process: records each event's name and the thread it ran on.
class RecordingReceiver : public ComObject<IDispatch> {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    // Keeps the text only of calls with exactly one string argument, but notes the thread of every
    // call, so an event of another shape leaves `threads` longer than `events`.
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*, UINT*) override
    {
        if (parameters->cArgs == 1 && parameters->rgvarg[0].vt == VT_BSTR)
            events.emplace_back(BstrView(parameters->rgvarg[0].bstrVal));
        threads.push_back(GetCurrentThreadId());
        return S_OK;
    }

    std::vector<std::wstring> events;
    std::vector<DWORD> threads;
};

DISPID IdOf(IDispatch* object, const wchar_t* name)
{
    // GetIDsOfNames takes writable strings, so the constant name is copied first.
    std::wstring text = name;
    LPOLESTR names[] = {text.data()};
    DISPID id = DISPID_UNKNOWN;
    // A name that is not found is reported here, but the helper still returns and the caller goes
    // on with whatever id was left.
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK) << "name " << text;
    return id;
}

// Invokes a member by name, arguments first to last; the HRESULT, the result in *result.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<Variant> arguments, Variant* result)
{
    // DISPPARAMS lists arguments last to first: Scale(1.25, true) goes out as {true, 1.25}. The
    // elements are plain copies that own nothing, so `arguments` must stay alive until the call
    // returns, and the copies must not be cleared.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    // In a property put the new value has to be a named argument with this special id, or the
    // receiver cannot tell it from an index. Other calls name no arguments.
    DISPID named = DISPID_PROPERTYPUT;
    const bool put = flags == DISPATCH_PROPERTYPUT;
    DISPPARAMS parameters{reversed.data(), put ? &named : nullptr, static_cast<UINT>(reversed.size()), put ? 1u : 0u};
    return object->Invoke(IdOf(object, name), IID_NULL, 0, flags, &parameters, result, nullptr, nullptr);
}

// Every test gets its own bus and its own server process, so a test may stop its server without
// affecting the next.
class ComSessionBusTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus_.Ready());
        server_ = std::make_unique<ChildProgram>(LUMARO_BUS_TEST_SERVER, std::vector<std::string>{});
        // Waits for the server to report that it is serving. A client that went ahead earlier
        // could find the class not yet registered.
        ASSERT_TRUE(server_->AwaitSignal(60s)) << "the test server did not serve its class";
    }

    test_support::PrivateBus bus_;
    // Must follow `bus_`, whose address it needs. It is in place before SetUp runs, so the server
    // started there inherits the private address and not that of the user's real session.
    folder_test::ScopedEnvironment session_{"DBUS_SESSION_BUS_ADDRESS", bus_.Address()};
    std::unique_ptr<ChildProgram> server_;
};

TEST_F(ComSessionBusTest, ProxiesCallTheServersObjectsOnItsThreadCarryEventsBackAndFailOnceItEnds)
{
    // Created in the test body, when the environment already names the private bus.
    ComSessionBus client;
    ComPtr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(kBusTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);

    // By id and by name, with the value types the objects use.
    Variant sum;
    // The temporary variants are copied as plain VARIANTs and then destroyed, which works only
    // because integers own no memory. Strings here would leave dangling pointers. By the
    // last-to-first rule Add receives 2 and 40, and the sum is 42 either way.
    std::vector<VARIANT> addArguments{Variant(LONG{40}), Variant(LONG{2})};
    DISPPARAMS addParameters{addArguments.data(), nullptr, 2, 0};
    ASSERT_EQ(object->Invoke(kAddDispId, IID_NULL, 0, DISPATCH_METHOD, &addParameters, &sum, nullptr, nullptr), S_OK);
    EXPECT_EQ(sum.vt, VT_I4);
    EXPECT_EQ(sum.lVal, 42);
    EXPECT_EQ(IdOf(object.Get(), L"Add"), kAddDispId);
    Variant scaled;
    ASSERT_EQ(Call(object.Get(), L"Scale", DISPATCH_METHOD, {Variant(1.25), Variant(true)}, &scaled), S_OK);
    EXPECT_EQ(scaled.vt, VT_R8);
    // The server multiplies by -2 when the second argument is true: -2 * 1.25 is -2.5. Both
    // numbers are exact in binary, so comparing for equality is fine.
    EXPECT_EQ(scaled.dblVal, -2.5);
    Variant name;
    ASSERT_EQ(Call(object.Get(), L"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(BstrView(name.bstrVal), L"created");
    // The letter outside ASCII checks the text encoding in both directions, since the name is read
    // back in the next call.
    ASSERT_EQ(Call(object.Get(), L"Name", DISPATCH_PROPERTYPUT, {Variant(L"renamed \u00e9")}, nullptr), S_OK);
    ASSERT_EQ(Call(object.Get(), L"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(BstrView(name.bstrVal), L"renamed \u00e9");
    Variant onOwner;
    ASSERT_EQ(Call(object.Get(), L"OnOwnerThread", DISPATCH_PROPERTYGET, {}, &onOwner), S_OK);
    EXPECT_EQ(onOwner.vt, VT_BOOL);
    // The server compares the calling thread with its main thread, so true means that the bus
    // passed the call on to that thread.
    EXPECT_EQ(onOwner.boolVal, VARIANT_TRUE);

    // An object returned by reference is a further proxy.
    Variant child;
    ASSERT_EQ(Call(object.Get(), L"Child", DISPATCH_PROPERTYGET, {}, &child), S_OK);
    ASSERT_EQ(child.vt, VT_DISPATCH);
    ASSERT_NE(child.pdispVal, nullptr);
    // Reading the name through the returned pointer calls the server a second time, now on the
    // child object.
    ASSERT_EQ(Call(child.pdispVal, L"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(BstrView(name.bstrVal), L"child");

    // A receiver passed as an argument gets the server's events on this thread, also
    // while this thread waits for the call that fires them.
    const ComPtr<RecordingReceiver> receiver = MakeComObject<RecordingReceiver>();
    ASSERT_EQ(Call(object.Get(), L"AdviseEvent", DISPATCH_METHOD, {Variant(static_cast<IDispatch*>(receiver.Get()))},
                   nullptr),
              S_OK);
    ASSERT_EQ(Call(object.Get(), L"Fire", DISPATCH_METHOD, {Variant(L"Playing")}, nullptr), S_OK);
    // Checked straight after Fire returns, with no waiting or message loop between, so the event
    // must arrive while the call is still under way.
    EXPECT_EQ(receiver->events, std::vector<std::wstring>{L"Playing"});
    // Exactly one entry: the event came once, and on the thread that is running the test.
    EXPECT_EQ(receiver->threads, std::vector<DWORD>{GetCurrentThreadId()});

    // The running object, and what is not there.
    ComPtr<IUnknown> runningUnknown;
    ASSERT_EQ(GetActiveObject(kBusTestRunningClass, nullptr, runningUnknown.GetAddressOf()), S_OK);
    ComPtr<IDispatch> running;
    ASSERT_EQ(runningUnknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(running.GetAddressOf())), S_OK);
    ASSERT_EQ(Call(running.Get(), L"Name", DISPATCH_PROPERTYGET, {}, &name), S_OK);
    EXPECT_EQ(BstrView(name.bstrVal), L"running");
    std::wstring unknown = L"NoSuchMember";
    LPOLESTR unknownNames[] = {unknown.data()};
    // Starts at 0 so that the DISPID_UNKNOWN checked below must have been written by the failed
    // lookup.
    DISPID unknownId = 0;
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, unknownNames, 1, 0, &unknownId), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(unknownId, DISPID_UNKNOWN);
    ComPtr<IDispatch> none;
    EXPECT_EQ(CoCreateInstance(kBusTestUnregisteredClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(none.GetAddressOf())),
              REGDB_E_CLASSNOTREG);

    // The server ends: every proxy fails as a dead server's does, and nothing is found.
    server_->Signal();
    // Exit code 0 means that the server left its loop and revoked its registrations, since it
    // returns 1 when it cannot serve. Waiting for the exit also makes sure that the calls below
    // meet a process that is gone.
    ASSERT_EQ(server_->Wait(), 0);
    // Repeats the very call that worked above, with arguments still alive in `addArguments`, so
    // only the missing server can account for the failure.
    EXPECT_EQ(object->Invoke(kAddDispId, IID_NULL, 0, DISPATCH_METHOD, &addParameters, &sum, nullptr, nullptr),
              RPC_E_DISCONNECTED);
    // Looks up names through the other proxy, so both a different object and a different method
    // are seen to fail.
    EXPECT_EQ(running->GetIDsOfNames(IID_NULL, unknownNames, 1, 0, &unknownId), RPC_E_DISCONNECTED);
    EXPECT_EQ(CoCreateInstance(kBusTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(none.GetAddressOf())),
              REGDB_E_CLASSNOTREG);
    ComPtr<IUnknown> gone;
    EXPECT_EQ(GetActiveObject(kBusTestRunningClass, nullptr, gone.GetAddressOf()), MK_E_UNAVAILABLE);
}

// A variant of the type whose bytes are `bits`, above its size zero.
VARIANT Typed(VARTYPE type, LONGLONG bits)
{
    VARIANT value{};
    value.vt = type;
    // Fills all 8 bytes of the value, so the later comparison through llVal also covers the bytes
    // that a smaller type leaves unused.
    value.llVal = bits;
    return value;
}

TEST_F(ComSessionBusTest, EachVariantTypeTravelsThereAndBackUnchanged)
{
    ComSessionBus client;
    ComPtr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(kBusTestClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(object.GetAddressOf())),
              S_OK);
    VARIANT real4 = Typed(VT_R4, 0);
    // Written through its own member after the zero fill, so the upper 4 bytes stay zero.
    real4.fltVal = 0.5f;
    VARIANT date = Typed(VT_DATE, 0);
    date.date = 45000.25;
    // The unsigned casts keep the unused bytes zero. ULONG(-7) is 4294967289 and fills the lower 4
    // bytes only, while a plain -7 would be widened to 8 bytes with the upper half set.
    // USHORT(-300) is 65236 for the same reason. Several values, such as 0xFFFFFFFF and 60000, do
    // not fit the signed type of their size, so a mix-up of signed and unsigned can show.
    const VARIANT cases[] = {
        Typed(VT_EMPTY, 0),
        Typed(VT_NULL, 0),
        Typed(VT_I4, static_cast<ULONG>(-7)),
        Typed(VT_UI4, 0xFFFFFFFF),
        Typed(VT_I8, -(1LL << 40)),
        Typed(VT_UI8, -1),
        Typed(VT_UI1, 200),
        Typed(VT_I2, static_cast<USHORT>(-300)),
        Typed(VT_UI2, 60000),
        Typed(VT_BOOL, VARIANT_FALSE),
        Typed(VT_ERROR, static_cast<ULONG>(E_FAIL)),
        Typed(VT_CY, 123456789),
        real4,
        date,
    };
    for (const VARIANT& value : cases) {
        SCOPED_TRACE(value.vt);
        // New for each value, so nothing left from the round before can make the comparison
        // succeed.
        Variant echoed;
        ASSERT_EQ(Call(object.Get(), L"Echo", DISPATCH_METHOD, {Variant(value)}, &echoed), S_OK);
        EXPECT_EQ(echoed.vt, value.vt);
        // Compares bytes and not numbers, which suits all the types with one check and leaves no
        // tolerance for floats.
        EXPECT_EQ(std::memcmp(&echoed.llVal, &value.llVal, sizeof value.llVal), 0);
    }
    Variant text;
    ASSERT_EQ(Call(object.Get(), L"Echo", DISPATCH_METHOD, {Variant(L"")}, &text), S_OK);
    EXPECT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(BstrView(text.bstrVal), L"");
    // An object of this process goes there as a proxy and comes back as itself.
    const ComPtr<RecordingReceiver> receiver = MakeComObject<RecordingReceiver>();
    Variant same;
    ASSERT_EQ(Call(object.Get(), L"Echo", DISPATCH_METHOD, {Variant(static_cast<IDispatch*>(receiver.Get()))}, &same),
              S_OK);
    ASSERT_EQ(same.vt, VT_DISPATCH);
    // Compares identities, since the pointer that comes back need not be the same interface
    // pointer as the one sent. A proxy wrapped around the receiver would fail here.
    EXPECT_TRUE(IsSameObject(same.pdispVal, static_cast<IDispatch*>(receiver.Get())));
    // Arrays have no shape on the bus.
    VARIANT array = Typed(VT_ARRAY | VT_I4, 0);
    // The array pointer is null, so the refusal has to come from the type alone.
    EXPECT_EQ(Call(object.Get(), L"Echo", DISPATCH_METHOD, {Variant(array)}, &same), DISP_E_BADVARTYPE);
}

// What a shell does: one call of a member path of a new object, and the same call from
// another user refused.
TEST_F(ComSessionBusTest, AShellCallsAMemberInOneCallAndAnotherUserIsRefused)
{
    // The text "ssuav" is the D-Bus signature of the arguments: two strings, the class id and the
    // member path, then an unsigned number, here 2, and an array of variants, whose 0 is its
    // element count. The address is given outright, so the call does not depend on the environment
    // of whoever runs it.
    const std::vector<std::string> call = {"/usr/bin/busctl",
                                           "--address=" + bus_.Address(),
                                           "call",
                                           "org.lumaro.Lumaro",
                                           "/org/lumaro/Lumaro",
                                           "org.lumaro.Lumaro.Classes",
                                           "Invoke",
                                           "ssuav",
                                           "{5B0E8F52-3C1D-4F0A-9E61-2A7D44C0B001}",
                                           "Child.Name",
                                           "2",
                                           "0"};
    const test_support::ProgramOutput answered = test_support::RunProgram(call[0], {call.begin() + 1, call.end()});
    // The tool prints a variant holding a string. "child" is the name of the object behind Child,
    // so the path was followed through both members in one call.
    EXPECT_EQ(answered.output, "v s \"child\"\n") << answered.errors;
    // The first half has been checked by now, and only the part for the other user is skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "starting another user's caller needs root";
    std::vector<std::string> asNobody = {"-u", "nobody", "--"};
    // The command is the same down to the last argument, so the user is the only difference
    // between the answer and the refusal.
    asNobody.insert(asNobody.end(), call.begin(), call.end());
    const test_support::ProgramOutput refused = test_support::RunProgram("/usr/sbin/runuser", asNobody);
    EXPECT_EQ(refused.output, "");
    EXPECT_EQ(refused.errors, "Call failed: Access denied\n");
}

} // namespace
