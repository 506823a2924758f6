// Programs the pages started, kept until they end so none stays a zombie, and the
// handles the engine waits for: the watch threads of external programs, told to stop
// and waited for by the engine's stop routine.
#include "Lumaro/ui/script/OsdScriptObject.h"
#include "platform/kernel/NamedObjects.h"
#include "platform/kernel/Wait.h"

void OsdScriptObject::AddStartedProcess(std::unique_ptr<StartedProcess> child)
{
    if (child && !child->HasEnded())
        children_.push_back(std::move(child));
}

void OsdScriptObject::ReapStartedProcesses()
{
    std::erase_if(children_, [](const std::unique_ptr<StartedProcess>& child) { return child->HasEnded(); });
}

void OsdScriptObject::ReapFinishedHandles()
{
    std::erase_if(watchedHandles_,
                  [](const UniqueHandle& handle) { return WaitForSingleObject(handle.Get(), 0) == WAIT_OBJECT_0; });
}

void OsdScriptObject::AddWatchedHandle(HANDLE handle)
{
    watchedHandles_.emplace_back(handle);
}

void OsdScriptObject::StopWatches()
{
    if (stopEvent_)
        SetEvent(stopEvent_.Get());
}

void OsdScriptObject::WaitForWatches()
{
    for (const UniqueHandle& handle : watchedHandles_)
        WaitForSingleObject(handle.Get(), INFINITE);
    watchedHandles_.clear();
    if (stopEvent_)
        ResetEvent(stopEvent_.Get());
}
