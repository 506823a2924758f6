#pragma once
// The folders and settings of one run of the serving tool.
#include <string>

namespace serve {

// Points LUMARO_DATA_DIR, LUMARO_CONFIG_DIR and LUMARO_RUNTIME_DIR at the run
// folder's "data", "config" and "runtime" unless they are set already, and creates
// the three. False, with the reason printed, when one cannot be made.
bool PrepareRunFolders(const std::string& runFolder);

// The run's network and lookups. Local (lan false): LUMARO_LOOPBACK_ONLY=1 for the
// children and "127.0.0.1" alone as an admitted peer. LAN: the host's addresses,
// and the private ranges admitted beside "127.0.0.1". Either way the online lookups
// are off for the user and the trace logs of the three programs are on.
bool ApplyRunSettings(bool lan);

}
