#pragma once
// Waits for the end of a frame step on a media graph's event queue.
#include "Lumaro/graph/MediaGraph.h"
#include "platform/dshow/core/Codes.h"

namespace graph_test {

// Takes the graph's events until EC_STEP_COMPLETE; false when none comes within 20 s
// of the event before.
inline bool StepCompleted(MediaGraph& graph)
{
    LONG code = 0;
    LONG_PTR param1 = 0;
    LONG_PTR param2 = 0;
    while (graph.Events()->GetEvent(&code, &param1, &param2, 20000) == S_OK) {
        graph.FreeEventParams(code, param1, param2);
        if (code == EC_STEP_COMPLETE)
            return true;
    }
    return false;
}

} // namespace graph_test
