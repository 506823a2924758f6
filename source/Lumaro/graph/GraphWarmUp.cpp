/*
 * Runs both warm-up steps in turn on the calling thread.
 */
#include "Lumaro/graph/GraphWarmUp.h"

#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/mediafile/FfmpegLibrary.h"

void WarmGraphLibrary()
{
    LoadFfmpeg();
    EnsureMediaTypeRows();
}
