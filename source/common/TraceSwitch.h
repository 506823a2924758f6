#pragma once
// Whether a program's trace log writes: the machine-wide manual-reset event
// "Global\" + name + "Log", signalled while logging is on. Every process of that
// name shares it, so any of them (or a tool) can switch logging of the running
// programs on and off; the process that started last set it from the registry.
#include "platform/com/HResult.h"
#include "platform/kernel/Handle.h"

#include <atomic>
#include <string>

// Set by the switch when the registry value is 2; the playback graph then writes
// extra detail lines.
inline std::atomic<BOOL> TraceVerbose{FALSE};

class TraceSwitch {
public:
    // Creates or opens the event, signals or resets it from the machine value
    // name + "Log" under the product key (missing counts as 0), sets TraceVerbose
    // and loads the UPnP settings into the process's settings record.
    explicit TraceSwitch(std::wstring name);
    TraceSwitch(const TraceSwitch&) = delete;
    TraceSwitch& operator=(const TraceSwitch&) = delete;

    const std::wstring& Name() const { return name_; }
    // The name + "Log": the event's and the registry value's name.
    const std::wstring& SwitchName() const { return switchName_; }
    // Whether logging is on now; asked without waiting.
    bool IsOn() const;

private:
    std::wstring name_;
    std::wstring switchName_;
    UniqueHandle event_;
};
