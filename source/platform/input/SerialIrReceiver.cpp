/*
 * Drives an infrared receiver on a serial port. Open sets the line to raw 9600 baud, cycles the
 * receiver's power, exchanges the handshake and only then starts the reader thread, which gathers
 * six-byte codes and posts them through the repeat filter. The handshake reads the port on the
 * caller's thread, so the reader must not run before it is finished. Close ends the reader first
 * and then drops the power and the port.
 */
#include "platform/input/SerialIrReceiver.h"

#include "platform/kernel/DescriptorHandle.h"
#include "platform/kernel/Time.h"
#include "platform/kernel/Wait.h"
#include "platform/window/Messages.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kModemLines = TIOCM_DTR | TIOCM_RTS;
constexpr DWORD kPowerWait = 250;

// A device that has no modem lines (a pseudo-terminal) goes on without them.
void SetModemLines(int descriptor, bool on)
{
    int lines = kModemLines;
    static_cast<void>(ioctl(descriptor, on ? TIOCMBIS : TIOCMBIC, &lines));
}

// Each byte of the handshake is sent whole before the next, with a short pause.
bool WriteByte(int descriptor, char byte)
{
    if (write(descriptor, &byte, 1) != 1)
        return false;
    tcdrain(descriptor);
    Sleep(10);
    return true;
}

bool SetRaw9600(int descriptor, const termios& current)
{
    termios settings = current;
    cfmakeraw(&settings);
    // Clearing CSIZE, PARENB and CSTOPB before CS8 is set gives eight data bits, no parity and one
    // stop bit, whatever the port had before. CLOCAL makes the line ignore carrier detect.
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    cfsetispeed(&settings, B9600);
    cfsetospeed(&settings, B9600);
    return tcsetattr(descriptor, TCSANOW, &settings) == 0;
}

}

SerialIrReceiver::~SerialIrReceiver()
{
    Close();
}

std::wstring SerialIrReceiver::CodeText(const unsigned char (&bytes)[6])
{
    // Six pairs of digits, five spaces and the terminator make 12 + 5 + 1 = 18; a longer format
    // needs a larger buffer.
    wchar_t text[18];
    std::swprintf(text, std::size(text), L"%02X %02X %02X %02X %02X %02X", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return text;
}

int SerialIrReceiver::Descriptor() const
{
    return GetHandleDescriptor(port_.Get());
}

bool SerialIrReceiver::Open(const std::string& device, HWND target, DWORD interval)
{
    Close();
    UniqueFd descriptor(open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (descriptor.Get() < 0)
        return false;
    // No other program shares the port while it is ours.
    if (ioctl(descriptor.Get(), TIOCEXCL) != 0 || tcgetattr(descriptor.Get(), &saved_) != 0)
        return false;
    const int fd = descriptor.Get();
    if (!SetRaw9600(fd, saved_)) {
        SetModemLines(fd, false);
        return false;
    }
    port_.Reset(CreateDescriptorHandle(std::move(descriptor)));
    if (!port_.Get())
        return false;
    // DTR and RTS power the receiver.
    SetModemLines(fd, false);
    Sleep(kPowerWait);
    SetModemLines(fd, true);
    Sleep(kPowerWait);
    // Bytes that came in while the power was switched are dropped, so they cannot be read as part
    // of the answer.
    tcflush(fd, TCIOFLUSH);
    Sleep(2);
    bool answered = WriteByte(fd, 'I');
    Sleep(2);
    answered = answered && WriteByte(fd, 'R');
    Sleep(100);
    char answer[2] = {};
    // The descriptor is non-blocking, so this read does not wait: both letters must have arrived
    // during the pause above, and a single byte counts as no answer.
    answered = answered && read(fd, answer, sizeof(answer)) == 2 && answer[0] == 'O' && answer[1] == 'K';
    if (!answered) {
        ClosePort(true);
        return false;
    }
    // The target and interval are in place before the reader can post its first code.
    poster_.SetTarget(target, interval);
    if (FAILED(reader_.Start(ReadLoop, this))) {
        ClosePort(true);
        return false;
    }
    return true;
}

void SerialIrReceiver::Close()
{
    if (!IsOpen())
        return;
    // The reader is told to end first: closing a descriptor does not wake a poll on it.
    reader_.StopAndWait();
    ClosePort(false);
    Sleep(kPowerWait);
}

void SerialIrReceiver::ClosePort(bool restore)
{
    const int fd = Descriptor();
    // The old settings go back while the descriptor is still open; after the reset below there is
    // nothing left to apply them to.
    if (restore)
        tcsetattr(fd, TCSANOW, &saved_);
    SetModemLines(fd, false);
    port_.Reset();
}

DWORD SerialIrReceiver::ReadLoop(void* receiver)
{
    static_cast<SerialIrReceiver*>(receiver)->Read();
    return 0;
}

void SerialIrReceiver::Read()
{
    const HANDLE port = port_.Get();
    const int fd = Descriptor();
    unsigned char code[6];
    std::size_t filled = 0;
    for (;;) {
        const DWORD woken = MsgWaitForMultipleObjects(1, &port, FALSE, INFINITE, QS_POSTMESSAGE);
        if (woken == WAIT_OBJECT_0 + 1) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                if (message.message == WM_QUIT)
                    return;
            }
            // The queue is drained but held no WM_QUIT, so the wait begins again without touching
            // the port.
            continue;
        }
        if (woken != WAIT_OBJECT_0)
            return;
        // Asking only for the bytes still lacking keeps codes apart: after a read of four, filled
        // is 4 and the next read takes at most two, leaving later bytes for the next code.
        const ssize_t count = read(fd, code + filled, sizeof(code) - filled);
        if (count < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // The device went away: the loop ends, and Close tidies up.
        if (count <= 0)
            return;
        filled += static_cast<std::size_t>(count);
        if (filled == sizeof(code)) {
            poster_.Post(CodeText(code));
            filled = 0;
        }
    }
}
