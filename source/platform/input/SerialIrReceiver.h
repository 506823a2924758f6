#pragma once
// The infrared receiver on a serial port: powered through DTR and RTS, asked "IR" and
// answering "OK", then sending six bytes per button press. A reader thread turns each
// six bytes into the code "%02X %02X %02X %02X %02X %02X" and posts it to the target
// window (RemoteCodes.h). A port that cannot be opened, set up or that does not answer
// leaves the receiver closed, silently.
#include "platform/input/RemoteCodes.h"
#include "platform/kernel/Handle.h"
#include "platform/window/WorkerThread.h"

#include <termios.h>

#include <string>

class SerialIrReceiver {
public:
    ~SerialIrReceiver();
    SerialIrReceiver() = default;
    SerialIrReceiver(const SerialIrReceiver&) = delete;
    SerialIrReceiver& operator=(const SerialIrReceiver&) = delete;

    // Opens the device at 9600 8N1, wakes the receiver and starts the reader when it
    // answers; codes go to `target` with the repeat interval in ms. False when closed.
    bool Open(const std::string& device, HWND target, DWORD interval);
    // Stops the reader, clears DTR and RTS and closes the port.
    void Close();
    bool IsOpen() const { return port_.Get() != nullptr; }

    // The code text of six received bytes.
    static std::wstring CodeText(const unsigned char (&bytes)[6]);

private:
    static DWORD ReadLoop(void* receiver);
    void Read();
    void ClosePort(bool restore);
    int Descriptor() const;

    UniqueHandle port_;
    termios saved_{};
    RemoteCodePoster poster_;
    WorkerThread reader_;
};
