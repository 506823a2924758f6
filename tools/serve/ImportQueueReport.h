#pragma once
// Tells the run's user when the import queue is empty again: the scanner has done what
// the queue held and the library is up to date. The queue is read under whichever import
// session is current, so the report holds whether lumaro-serve's own import launcher or
// the main program's runs the scanner.
#include "common/FileQueue.h"

#include <string>

namespace serve {

class ImportQueueReport {
public:
    // Opens the queue of the data folder (ending in "/"); a queue that cannot be opened
    // reports nothing.
    explicit ImportQueueReport(const std::wstring& dataFolder);

    // Prints "Import queue is empty: the library is up to date" when the queue is empty
    // and was not at the last check (or there was none), and nothing otherwise.
    void Check();

private:
    FileQueuePtr queue_;
    LONG lastCount_ = -1;
};

}
