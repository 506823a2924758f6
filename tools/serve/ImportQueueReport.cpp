#include "serve/ImportQueueReport.h"

#include <cstdio>

namespace serve {

ImportQueueReport::ImportQueueReport(const std::wstring& dataFolder)
{
    OpenFileQueue(dataFolder + L"ImportQueue", &queue_);
}

void ImportQueueReport::Check()
{
    GUID session{};
    GUID after{};
    LONG count = 0;
    if (!queue_ || FAILED(queue_->GetSession(&session)) || FAILED(queue_->GetCount(session, &count))
        || FAILED(queue_->GetSession(&after)))
        return;
    // A session replaced meanwhile made the count read as empty: the next check counts.
    if (after != session)
        return;
    if (count == 0 && lastCount_ != 0) {
        std::printf("Import queue is empty: the library is up to date\n");
        std::fflush(stdout);
    }
    lastCount_ = count;
}

}
