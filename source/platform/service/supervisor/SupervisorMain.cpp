// LumaroServiceSupervisor <service name> [<ready descriptor>]
// Started by the manager's start of a service: leaves the starter at once and
// supervises the service from a session of its own.
#include "platform/service/ServiceSupervisor.h"
#include "platform/text/Utf.h"

#include <cstdlib>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    const int readyDescriptor = argc > 2 ? std::atoi(argv[2]) : -1;
    // Forked here, while the process has one thread and nothing open, so that the
    // starter can reap its child at once.
    const pid_t child = fork();
    if (child < 0)
        return 1;
    if (child > 0)
        _exit(0);
    setsid();
    return SuperviseService(Utf8ToWide(argv[1]), readyDescriptor > 2 ? readyDescriptor : -1);
}
