// The graph's events as the engine pumps them: one at a time, without waiting, each
// freed after it was handled.
#include "Lumaro/graph/MediaGraph.h"

bool MediaGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2)
{
    // The engine may close the graph while it handles an event: the call keeps the
    // event interface alive for its own length.
    const ComPtr<IMediaEventEx> events = mediaEvent_;
    return events && events->GetEvent(code, param1, param2, 0) == S_OK;
}

void MediaGraph::FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2)
{
    const ComPtr<IMediaEventEx> events = mediaEvent_;
    if (events)
        events->FreeEventParams(code, param1, param2);
}
