#pragma once
// Control codes travel to a running service over its control socket: the client
// writes the code (4 bytes) and reads the service's answer (a Windows error
// number, 4 bytes) once the service's handler has run. The socket file is open
// to every account; the service itself admits only root and its own account.
#include "platform/com/UniqueFd.h"
#include "platform/service/ServiceTypes.h"

#include <string>

#include <sys/types.h>

// ERROR_SUCCESS once the handler has run; ERROR_SERVICE_NOT_ACTIVE when no service
// listens; ERROR_ACCESS_DENIED or ERROR_SERVICE_CANNOT_ACCEPT_CTRL as the service
// answers; ERROR_SERVICE_REQUEST_TIMEOUT when no answer comes within 30 s.
DWORD SendServiceControl(const std::wstring& name, DWORD control);

class ControlListener {
public:
    struct Request {
        UniqueFd connection;
        uid_t peer = 0;
        DWORD control = 0;
    };

    ControlListener() = default;
    ~ControlListener();
    ControlListener(const ControlListener&) = delete;
    ControlListener& operator=(const ControlListener&) = delete;

    // Replaces a socket left by an earlier run; false with the last error set.
    bool Listen(const std::wstring& name);
    // Readable while a client waits.
    int Descriptor() const { return socket_.Get(); }
    // Takes one waiting client and its code; false when none came whole within a second.
    bool Accept(Request* request);
    static void Answer(const Request& request, DWORD error);
    // Removes the socket: clients then find no service.
    void Close();

private:
    UniqueFd socket_;
    std::string path_;
};
