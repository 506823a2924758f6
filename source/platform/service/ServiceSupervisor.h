#pragma once
// Runs a registered service and applies its failure actions: when the service's
// process ends without having reported SERVICE_STOPPED (a crash or a kill), the
// failure is counted (the count restarts once the reset period passed without a
// failure) and the action for that count runs, the last one repeating for later
// failures. "Restart" starts the service again after its delay; any other action
// ends the supervision, as does a stop or another instance holding the service.
#include <string>

// readyDescriptor (or -1) goes to the first start of the service, which writes a
// byte to it once it has published itself. Returns 0.
int SuperviseService(const std::wstring& name, int readyDescriptor);

// Where the supervisor program is: LUMARO_SERVICE_SUPERVISOR, else the one built
// with this library.
std::string SupervisorProgramPath();
