#pragma once
// Restarting the file change monitor service on the newly installed program.
#include "platform/service/ServiceTypes.h"

// Waits while the service reports SERVICE_STOP_PENDING: sleeps a tenth of its
// wait hint (1 to 10 s) between queries, starts timing again whenever the
// checkpoint advances and gives up once the wait hint passed without progress.
// True when the service is stopped then; false when its status cannot be queried.
bool WaitForServiceStopped(SC_HANDLE service);

// Stops the monitor, waits for it and starts it again. False when it could not be
// opened or its start failed; true also when the service manager cannot be
// opened (nothing to restart).
bool RestartMonitorService();
