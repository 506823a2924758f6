#pragma once
// The application object for tests that cannot see the window layer (the script
// harness has window handles of its own): created with "/opt/lumaro/" as its program
// folder and no host window.
#include "idl/Lumaro.h"

#include <string>

HRESULT CreateTestApp(const std::string& userDataFolder, ILumaro** app);
