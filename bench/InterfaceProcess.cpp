/*
 * Reads the benches' command line and prepares the process's folders, environment and
 * registrations, which has to happen before an InterfaceFrame is made.
 */
#include "InterfaceProcess.h"

#include "Lumaro/graph/GraphLibrary.h"
#include "common/LumaroUIExtTypeLibrary.h"
#include "platform/script/ScriptEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace bench {

bool InterfaceBenchArguments::Measures(const char* method) const
{
    return only == nullptr || std::strcmp(only, method) == 0;
}

InterfaceBenchArguments ReadInterfaceBenchArguments(int argc, char** argv, int defaultCount, int leastCount)
{
    InterfaceBenchArguments arguments;
    arguments.count = defaultCount;
    for (int i = 1; i < argc; ++i) {
        // Keeps a pointer into argv, not a copy; if both methods are named, the last one wins.
        if (std::strcmp(argv[i], "overlay") == 0 || std::strcmp(argv[i], "direct3d") == 0)
            arguments.only = argv[i];
        else
            arguments.count = std::max(leastCount, std::atoi(argv[i]));
    }
    return arguments;
}

std::string PrepareInterfaceProcess(const std::string& work)
{
    const std::string dataFolder = work + "/data/";
    const std::string configFolder = work + "/config/";
    // Folders that already exist are kept; a failure throws.
    std::filesystem::create_directories(dataFolder);
    std::filesystem::create_directories(configFolder);
    // Changes the environment of the whole process, so call it before other threads read it.
    setenv("LUMARO_DATA_DIR", dataFolder.c_str(), 1);
    setenv("LUMARO_CONFIG_DIR", configFolder.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("EGL_PLATFORM");
    RegisterScriptEngine();
    RegisterLumaroUIExtTypeLibrary();
    RegisterGraphLibrary();
    return dataFolder;
}

} // namespace bench
