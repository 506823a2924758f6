/*
 * Logs the first frame at once, then only remembers when the picture last changed until an
 * unchanged frame ends the watch.
 */
#include "Lumaro/display/FirstFrameLog.h"

#include "common/StartStages.h"

void FirstFrameLog::FrameShown(bool changed)
{
    if (complete_)
        return;
    const LONG now = MillisecondsSinceProcessStart();
    if (!shown_) {
        shown_ = true;
        lastChange_ = now;
        LogStartStage(L"home page first frame", now);
        return;
    }
    if (changed) {
        lastChange_ = now;
        return;
    }
    complete_ = true;
    // Changes at 900 and 950 followed by a still frame at 966 log 950.
    LogStartStage(L"home page complete", lastChange_);
}
