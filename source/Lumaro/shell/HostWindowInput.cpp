// How keys, characters, application commands and the remote receivers' codes and
// buttons become commands, the choice of the remote receiver and remote learning.
#include "Lumaro/shell/DesktopMessages.h"
#include "Lumaro/shell/HostWindow.h"
#include "Lumaro/shell/LircButtons.h"
#include "common/Settings.h"
#include "common/TraceLog.h"
#include "idl/FullScreenFrameInterface.h"
#include "idl/Vmsg.h"
#include "platform/com/ClassFactory.h"
#include "platform/com/Variant.h"
#include "platform/input/KeyMessages.h"
#include "platform/input/KeyState.h"
#include "platform/text/Utf.h"
#include "platform/window/Messages.h"

#include <memory>
#include <string>

namespace {

// These numbers are the values of the "Remote" setting, which RemoteChanged passes on unchanged.
// SelectRemoteReceiver opens nothing for another value but still records it in receiverType_.
constexpr int kComReceiver = 0;
constexpr int kSerialReceiver = 1;
constexpr int kUsbUirtReceiver = 2;
// Milliseconds. The log line in ConnectLirc spells out the same 5 s, so the two change together.
constexpr UINT kLircRetryPeriod = 5000;

// Shift, then Ctrl, then Alt: only one modifier counts.
int32_t HeldModifier()
{
    // The high bit of GetKeyState says the key is down; the low bit is the toggle state and must
    // be masked out. With Shift and Ctrl both held the answer is 1.
    if ((GetKeyState(VK_SHIFT) & 0x8000) != 0)
        return 1;
    if ((GetKeyState(VK_CONTROL) & 0x8000) != 0)
        return 2;
    if ((GetKeyState(VK_MENU) & 0x8000) != 0)
        return 3;
    return 0;
}

// "COM<n>" is the device the setting "COM<n>Device" names, else the n-th serial port.
std::string SerialDevice(DWORD port)
{
    // For port 3 the setting is "COM3Device"; when that is empty the result is "/dev/ttyS2", since
    // serial devices count from 0 and COM ports from 1.
    const std::wstring setting = L"COM" + std::to_wstring(port) + L"Device";
    wchar_t device[512] = {};
    // The size goes in as bytes, not as characters.
    DWORD size = sizeof(device);
    Settings::GetString(setting.c_str(), L"", device, &size);
    if (device[0] != L'\0')
        return WideToUtf8(device);
    return "/dev/ttyS" + std::to_string(port - 1);
}

}

// Keys, application commands, receiver buttons and receiver codes all end here once the input map
// has given them a name. An empty name dispatches nothing.
void HostWindow::DispatchName(const std::wstring& name)
{
    if (!name.empty())
        DispatchVmsgList(inputMap_.MessagesForName(name));
}

void HostWindow::OnKeyDown(WPARAM key)
{
    DispatchName(inputMap_.KeyName(static_cast<int32_t>(key), HeldModifier()));
}

void HostWindow::OnSysKeyDown(WPARAM key)
{
    // Shift+F10 posts what a right click on the tray icon sends, 0x205 being the right button's
    // release, so both open the menu through the same path. Other system keys are treated as plain
    // keys.
    if (key == VK_F10 && (GetKeyState(VK_SHIFT) & 0x8000) != 0) {
        PostMessageW(window_, WM_TRAY_NOTIFY, 0, 0x205);
        return;
    }
    OnKeyDown(key);
}

void HostWindow::OnChar(WPARAM character)
{
    // The mark is taken and cleared before anything can return, so it counts for one character and
    // a digit typed later is not mistaken for the remote's.
    const bool digitFromRemote = digitFromRemote_;
    digitFromRemote_ = false;
    // Ctrl+C, Ctrl+V and Ctrl+X arrive as the control characters 3, 22 and 24. They end here even
    // when no frame can take them.
    if (character == 3 || character == 22 || character == 24) {
        if (!inputBlocked_ && frame_ != nullptr) {
            BOOL handled = FALSE;
            frame_->OnCommand(character == 3 ? vmsgCopy : character == 22 ? vmsgPaste : vmsgCut, &handled);
        }
        return;
    }
    const bool digit = character >= L'0' && character <= L'9';
    BOOL handled = FALSE;
    // A digit from the remote becomes a command at once, '7' giving vmsg0 + 7, and the frame's
    // OnChar does not see it. A typed digit is offered to the frame first and becomes a command
    // only if the frame declines it.
    if (digitFromRemote && digit) {
        DispatchVmsg(vmsg0 + static_cast<int32_t>(character - L'0'), &handled);
        return;
    }
    // Nothing reaches the frame while another program has the screen.
    if (inputBlocked_ || frame_ == nullptr)
        return;
    if (frame_->OnChar(static_cast<UINT>(character)) != FALSE)
        return;
    if (digit)
        DispatchVmsg(vmsg0 + static_cast<int32_t>(character - L'0'), &handled);
    if (!handled && character == L'#' && frame_ != nullptr)
        frame_->OnCommand(vmsgQANStart, &handled);
}

void HostWindow::OnAppCommand(LPARAM parameter)
{
    // The high word carries the command in its low 12 bits and the source device in its top 4. The
    // mask drops the device, so 0x800E0000 gives 14.
    const auto command = static_cast<int32_t>((static_cast<DWORD>(parameter) >> 16) & 0xFFF);
    DispatchName(inputMap_.AppCommandName(command, 0));
}

void HostWindow::OnXcardButton(WPARAM code)
{
    DispatchName(inputMap_.XcardButtonName(static_cast<int32_t>(code)));
}

void HostWindow::OnInput(LPARAM parameter)
{
    // The message hands over ownership of the button, so it is freed on every way out of this
    // method.
    const std::unique_ptr<LircButton> button(reinterpret_cast<LircButton*>(parameter));
    if (!button) {
        // lircd went away: wait for it to come back.
        lirc_.Stop();
        ConnectLirc();
        return;
    }
    // A held button sends repeats; dropping them makes one press act once.
    if (button->repeat)
        return;
    const LircAction action = LircActionOf(button->name);
    switch (action.kind) {
    case LircAction::RemoteButton:
        DispatchName(inputMap_.RemoteButtonName(action.code));
        break;
    case LircAction::Key:
        // The keys the remote presents as a keyboard arrive as a keyboard's would.
        if (action.remoteDigit)
            digitFromRemote_ = true;
        // Sent, not posted: OnKeyDown and OnChar run before the call returns, while
        // digitFromRemote_ is still set. A posted character would arrive after the mark had been
        // cleared.
        if (action.code != 0)
            SendMessageW(window_, WM_KEYDOWN, static_cast<WPARAM>(action.code), 1);
        if (action.character != 0)
            SendMessageW(window_, WM_CHAR, static_cast<WPARAM>(action.character), 1);
        // OnChar clears the mark itself, but an action without a character does not reach it.
        digitFromRemote_ = false;
        break;
    case LircAction::AppCommand:
        SendMessageW(window_, WM_APPCOMMAND, reinterpret_cast<WPARAM>(window_), AppCommandParameter(action.code));
        break;
    case LircAction::None:
        break;
    }
}

void HostWindow::ConnectLirc()
{
    // Runs again from the retry timer until Start succeeds. Success stops the timer and clears the
    // logged mark, so the next loss of lircd is logged once more.
    if (lirc_.Start(window_, Settings::ProcessRecord().remoteButtonInterval)) {
        KillTimer(window_, LircRetryTimer);
        lircAbsenceLogged_ = false;
        return;
    }
    // One line while lircd stays away, not one per try.
    if (!lircAbsenceLogged_)
        GetTraceLog().Info(L"The remote control daemon lircd cannot be reached; trying again every 5 s");
    lircAbsenceLogged_ = true;
    // Setting a timer under an id already in use replaces it, so repeated failures leave one timer
    // running.
    SetTimer(window_, LircRetryTimer, kLircRetryPeriod, nullptr);
}

void HostWindow::OnRemoteCode(WPARAM code, LPARAM repeat)
{
    // The code is a BSTR that this method now owns. Attaching it before the test for repeats frees
    // it for those too.
    Bstr text;
    text.Attach(reinterpret_cast<BSTR>(code));
    if (repeat != 0)
        return;
    const std::wstring value(BstrView(text.Get()));
    if (learning_)
        LearnCode(value);
    else
        DispatchName(inputMap_.NameForCode(value));
}

// Passes a received code to the learning callback. The serial receiver needs two equal codes in a
// row: A, B, B delivers B on the third. With the other receivers the first code goes straight
// through.
void HostWindow::LearnCode(const std::wstring& code)
{
    if (learnRepeats_ == 0) {
        learnLastCode_ = code;
        learnRepeats_ = 1;
        // The serial receiver's code must come twice in a row.
        if (receiverType_ == kSerialReceiver)
            return;
    } else if (learnLastCode_ != code) {
        learnLastCode_ = code;
        learnRepeats_ = 1;
        return;
    } else if (++learnRepeats_ < 2) {
        return;
    }
    // Back to zero, so the next code starts a new count; learning goes on until StopLearning.
    learnRepeats_ = 0;
    // The page may stop learning from inside the call, which releases the stored
    // callback: the call holds its own reference.
    const ComPtr<IDispatch> callback = learnCallback_;
    if (!callback)
        return;
    VARIANT argument;
    VariantInit(&argument);
    // The argument owns the new string. Invoke does not free its arguments, so VariantClear below
    // does.
    argument.vt = VT_BSTR;
    argument.bstrVal = SysAllocStringLen(code.data(), static_cast<UINT>(code.size()));
    // One positional argument and no named ones. The call goes to member 0, the object's default,
    // which is how a script function is invoked.
    DISPPARAMS parameters{&argument, nullptr, 1, 0};
    VARIANT result;
    VariantInit(&result);
    callback->Invoke(0, IID_NULL, 0, DISPATCH_METHOD, &parameters, &result, nullptr, nullptr);
    VariantClear(&result);
    VariantClear(&argument);
}

HRESULT HostWindow::StartLearning(IDispatch* callback)
{
    learning_ = true;
    // A code half confirmed in an earlier session must not count towards this one.
    learnRepeats_ = 0;
    learnCallback_ = callback;
    return S_OK;
}

HRESULT HostWindow::StopLearning()
{
    learning_ = false;
    learnRepeats_ = 0;
    learnCallback_.Reset();
    return S_OK;
}

void HostWindow::OnReceiverButton(int32_t code)
{
    // Posted so that the button is handled later from the window's message queue, by
    // OnXcardButton, and not inside the receiver's event call.
    PostMessageW(window_, WM_XCARD_BUTTON, static_cast<WPARAM>(XcardButtonOfReceiverCode(code)), 0);
}

void HostWindow::OpenComReceiver()
{
    ComPtr<IUnknown> receiver;
    if (FAILED(CoCreateInstance(CLSID_XcardRemoteReceiver, nullptr, CLSCTX_ALL, IID_XcardRemoteReceiver,
                                reinterpret_cast<void**>(receiver.GetAddressOf()))))
        return;
    // Kept before the events are connected, so the receiver stays held even when it offers no such
    // events.
    comReceiver_ = receiver;
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> events;
    if (FAILED(receiver->QueryInterface(IConnectionPointContainer::Iid,
                                        reinterpret_cast<void**>(container.GetAddressOf())))
        || FAILED(container->FindConnectionPoint(IXcardRemoteEvents::Iid, events.GetAddressOf())))
        return;
    // The sink keeps a bare pointer to this window, so CloseRemoteReceiver has to disconnect it
    // while the window still exists.
    const ComPtr<XcardRemoteEventSink> sink =
        MakeComObject<XcardRemoteEventSink>([this](int32_t code) { OnReceiverButton(code); });
    // The connection point is stored only after Advise succeeds; that is how CloseRemoteReceiver
    // knows that the cookie is valid.
    if (sink && SUCCEEDED(events->Advise(sink.Get(), &comReceiverCookie_)))
        comReceiverEvents_ = events;
}

void HostWindow::CloseRemoteReceiver()
{
    // Disconnects the events before the receiver is released. A second call finds empty pointers
    // and type -1, and so does nothing.
    if (comReceiverEvents_)
        comReceiverEvents_->Unadvise(comReceiverCookie_);
    comReceiverEvents_.Reset();
    comReceiverCookie_ = 0;
    comReceiver_.Reset();
    if (receiverType_ == kSerialReceiver)
        serialReceiver_.Close();
    else if (receiverType_ == kUsbUirtReceiver)
        usbUirt_.Close();
    receiverType_ = -1;
}

void HostWindow::SelectRemoteReceiver(int type)
{
    // Must come first, while receiverType_ still names the receiver that is open. Choosing the
    // same type again closes and reopens it, which ComPortChanged relies on.
    CloseRemoteReceiver();
    switch (type) {
    case kComReceiver:
        // Installed separately: where no such class is registered there is nothing to open.
        OpenComReceiver();
        break;
    case kSerialReceiver: {
        DWORD port = 1;
        Settings::GetDword(L"COMPort", 1, &port);
        serialReceiver_.Open(SerialDevice(port), window_, Settings::ProcessRecord().remoteButtonInterval);
        // Remembered so that ComPortChanged can tell a new port from the one in use.
        serialPort_ = port;
        break;
    }
    case kUsbUirtReceiver:
        usbUirt_.Open(window_, Settings::ProcessRecord().remoteButtonInterval);
        break;
    default:
        break;
    }
    receiverType_ = type;
}

HRESULT HostWindow::ComPortChanged()
{
    DWORD port = 1;
    Settings::GetDword(L"COMPort", 1, &port);
    // With another receiver active the new port needs no action here: it is read when the serial
    // one is next selected.
    if (receiverType_ == kSerialReceiver && port != serialPort_)
        SelectRemoteReceiver(kSerialReceiver);
    return S_OK;
}

HRESULT HostWindow::RemoteChanged()
{
    // Without the setting the type is 0, the COM receiver.
    DWORD type = 0;
    Settings::GetDword(L"Remote", 0, &type);
    SelectRemoteReceiver(static_cast<int>(type));
    return S_OK;
}
