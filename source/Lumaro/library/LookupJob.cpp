/*
 * Detects the disc on the calling thread, then blocks until the reply window has handled the job.
 */
#include "Lumaro/library/LookupJob.h"

#include "platform/window/Messages.h"

HRESULT RunLookupJob(LookupJob& job)
{
    // A missing player takes the same path as a failed detection.
    HRESULT hr = E_POINTER;
    if (job.player)
        hr = job.player->DetectDisc(job.drivePath.Get(), &job.kind, job.playingCdDrive.Get(), &job.label, &job.identity,
                                    &job.data);
    if (FAILED(hr)) {
        job.kind = 0;
        job.label = job.drivePath;
    }
    SendMessageW(job.replyWindow, WM_USER, reinterpret_cast<WPARAM>(&job), 0);
    return S_OK;
}
