#pragma once
// A script engine for one piece of a control's script: the page engine's named items and
// "control", the control the script runs for.
#include "Lumaro/ui/pages/ScriptHost.h"

class ActionScriptHost final : public ScriptHost {
public:
    using ScriptHost::ScriptHost;

protected:
    HRESULT AddNamedItems() override;
};
