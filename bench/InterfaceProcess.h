#pragma once
// What the benches of the interface in-process share before their first frame: their
// command line, "[count] [overlay|direct3d]" in any order, and the process set up for the
// main program's interface without a display.
#include <string>

namespace bench {

struct InterfaceBenchArguments {
    // The bench's own number (tracks, pictures, seconds), at least the least it takes.
    int count = 0;
    // The one display method to measure, or null for both.
    const char* only = nullptr;
    bool Measures(const char* method) const;
};

InterfaceBenchArguments ReadInterfaceBenchArguments(int argc, char** argv, int defaultCount, int leastCount);

// The data and settings folders made under `work` and named to the program
// (LUMARO_DATA_DIR, LUMARO_CONFIG_DIR), no display (the surfaceless EGL platform), the
// script engine, the interface's type library and the graph library registered. Sound is
// the bench's own choice. The data folder, ending with "/".
std::string PrepareInterfaceProcess(const std::string& work);

} // namespace bench
