// Programs the pages started: kept until they end, so none stays a zombie.
#include "Lumaro/ui/OsdEngine.h"

void OsdEngine::AddStartedProcess(std::unique_ptr<StartedProcess> child)
{
    if (child && !child->HasEnded())
        children_.push_back(std::move(child));
}

void OsdEngine::ReapStartedProcesses()
{
    std::erase_if(children_, [](const std::unique_ptr<StartedProcess>& child) { return child->HasEnded(); });
}
