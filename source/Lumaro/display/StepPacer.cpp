/*
 * Paces steps against a due tick, advancing it by one period after a full wait and restarting it
 * from the current tick otherwise.
 */
#include "Lumaro/display/StepPacer.h"

#include "platform/kernel/Time.h"

#include <utility>

StepPacer::StepPacer(DWORD period, Clock clock, Pause pause)
        : period_(period),
          clock_(std::move(clock)),
          pause_(std::move(pause)),
          due_(clock_() + period)
{}

StepPacer::StepPacer(DWORD period)
        : StepPacer(
            period, [] { return GetTickCount(); },
            [](DWORD milliseconds) {
                Sleep(milliseconds);
                return true;
            })
{}

void StepPacer::Wait()
{
    // The tick count wraps: the difference tells whether the step is still ahead.
    const auto ahead = static_cast<LONG>(due_ - clock_());
    if (ahead > 0 && pause_(static_cast<DWORD>(ahead))) {
        // Adding to the due tick, not the clock, keeps an overslept pause from accumulating.
        due_ += period_;
        return;
    }
    due_ = clock_() + period_;
}
