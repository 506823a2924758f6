#pragma once
// The application object for tests that cannot see the window layer (the script
// harness has window handles of its own): created with "/opt/lumaro/" as its program
// folder and no host window. And the priority of the threads it starts.
#include "idl/Lumaro.h"

#include <string>

HRESULT CreateTestApp(const std::string& userDataFolder, ILumaro** app);

// The nice value of a thread of this process ("/proc/self/task/<id>"), from its stat line.
int ThreadNice(const std::string& taskFolder);
