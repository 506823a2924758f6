/*
 * Sets a program's shared logging event from its machine setting and tests it on demand.
 */
#include "common/TraceSwitch.h"

#include "common/KernelObjects.h"
#include "common/Settings.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

// name_ is declared first and so is filled before switchName_ is built from it.
TraceSwitch::TraceSwitch(std::wstring name) : name_(std::move(name)), switchName_(name_ + L"Log")
{
    SecurityAttributes shared;
    event_.Reset(CreateGlobalEvent(shared.Get(), TRUE, FALSE, switchName_));
    DWORD value = Settings::GetMachineDword(switchName_.c_str(), 0);
    if (event_) {
        if (value != 0)
            SetEvent(event_.Get());
        else
            ResetEvent(event_.Get());
    }
    TraceVerbose = value == 2 ? TRUE : FALSE;
    Settings::LoadUpnpSettings(Settings::ProcessRecord());
}

bool TraceSwitch::IsOn() const
{
    // The event is manual-reset, so testing it leaves it signalled.
    return event_ && WaitForSingleObject(event_.Get(), 0) == WAIT_OBJECT_0;
}
