// A process that serves a class and a running object over the session bus: it writes
// "R" once they are served (or "F" when they cannot be) and serves them until its input
// ends or carries a byte, then revokes them and exits.
#include "BusTestObject.h"

#include "platform/com/ComObject.h"
#include "platform/com/RunningObjectTable.h"
#include "platform/combus/ComSessionBus.h"
#include "platform/kernel/Thread.h"
#include "platform/window/Messages.h"

#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Posted by the input thread to end the message loop. It lies in the range from WM_APP on, which
// is meant for a program's own messages.
constexpr UINT kStopMessage = WM_APP + 5;
// Set once at the start of main, before any other thread of this file starts, and only read after
// that.
DWORD ownerThread = 0;

// Holds a name and a list of event receivers. Its methods take no lock, so they count on being
// called on one thread, which get_OnOwnerThread lets a client confirm.
class BusTestObject : public ComObject<DispatchImpl<IBusTestObject, BusTestObjectDispatch>> {
public:
    BusTestObject() : BusTestObject(L"created") {}
    explicit BusTestObject(std::wstring name) : name_(std::move(name)) {}

    HRESULT Add(LONG first, LONG second, LONG* sum) override
    {
        *sum = first + second;
        return S_OK;
    }
    HRESULT get_Name(BSTR* name) override
    {
        *name = SysAllocString(name_.c_str());
        return S_OK;
    }
    HRESULT put_Name(BSTR name) override
    {
        // Copies the characters, since the string belongs to the caller.
        name_ = BstrView(name);
        return S_OK;
    }
    HRESULT Scale(double value, VARIANT_BOOL negate, double* scaled) override
    {
        *scaled = (negate != VARIANT_FALSE ? -2 : 2) * value;
        return S_OK;
    }
    // Detach passes the new object's only reference to the caller, who has to release it.
    HRESULT get_Child(IDispatch** child) override
    {
        *child = MakeComObject<BusTestObject>(L"child").Detach();
        return S_OK;
    }
    HRESULT get_OnOwnerThread(VARIANT_BOOL* owner) override
    {
        *owner = GetCurrentThreadId() == ownerThread ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT AdviseEvent(IDispatch* receiver) override
    {
        receivers_.emplace_back(receiver);
        return S_OK;
    }
    // Calls the receivers one after another in the order they were advised, and returns only when
    // all have answered. Their results are ignored, so one that fails does not keep the event from
    // the rest.
    HRESULT Fire(BSTR name) override
    {
        Variant argument(BstrView(name));
        // One positional argument and no named ones. It points at the local variant, so it is good
        // only during this call.
        DISPPARAMS parameters{&argument, nullptr, 1, 0};
        for (const ComPtr<IDispatch>& receiver : receivers_)
            receiver->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr);
        return S_OK;
    }

    HRESULT Echo(const VARIANT* value, VARIANT* echoed) override { return VariantCopy(echoed, value); }

private:
    std::wstring name_;
    std::vector<ComPtr<IDispatch>> receivers_;
};

void Say(char what)
{
    [[maybe_unused]] auto written = write(STDOUT_FILENO, &what, 1);
}

} // namespace

int main()
{
    ownerThread = GetCurrentThreadId();
    MSG message{};
    // Removes nothing. On Windows a thread gets its message queue with its first such call, and a
    // message posted before that would be lost.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    // Held by pointer so that main can end it at a chosen point, after the registrations are
    // revoked but before the factory and the running object are released.
    auto bus = std::make_unique<ComSessionBus>();
    DWORD classCookie = 0;
    DWORD runningCookie = 0;
    const auto factory = MakeComObject<ClassFactory<BusTestObject>>();
    const auto running = MakeComObject<BusTestObject>(L"running");
    CoRegisterClassObject(kBusTestClass, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &classCookie);
    RegisterRunningObject(kBusTestRunningClass, static_cast<IBusTestObject*>(running.Get()),
                          ROTFLAGS_REGISTRATIONKEEPSALIVE, &runningCookie);
    if (bus->ServeResult() != S_OK) {
        Say('F');
        return 1;
    }
    // Reading blocks, so it gets its own thread while the main thread handles messages. A byte and
    // the end of input both let the read return, and a message then carries the stop to the main
    // thread.
    std::thread([] {
        char byte = 0;
        [[maybe_unused]] auto got = read(STDIN_FILENO, &byte, 1);
        PostThreadMessageW(ownerThread, kStopMessage, 0, 0);
    }).detach();
    Say('R');
    // Ends on the stop message without dispatching it, and also when GetMessageW returns 0 for a
    // quit message or a negative value for an error.
    while (GetMessageW(&message, nullptr, 0, 0) > 0 && message.message != kStopMessage)
        DispatchMessageW(&message);
    RevokeRunningObject(runningCookie);
    CoRevokeClassObject(classCookie);
    bus.reset();
    return 0;
}
