#pragma once
// The disc lookup: gives every inserted audio CD and DVD a place in the media library.
// The player queues a disc; one worker thread asks the CD database (when the settings
// and the connection allow) and leaves the results in lists; the player is told through
// its notification callback and lets ProcessResults write the results into the library
// on its UI thread, where the library is written only. A disc handled in the last minute
// is not looked up again.
#include "Lumaro/player/disc/DiscRequests.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class MediaObject;
class MediaStore;

class DiscInfo {
public:
    // notify is called on the worker when results wait; it must only post a message.
    explicit DiscInfo(std::function<void()> notify);
    ~DiscInfo();
    DiscInfo(const DiscInfo&) = delete;
    DiscInfo& operator=(const DiscInfo&) = delete;

    // Starts the worker; storeIndex names the library store each thread opens.
    void StartLookup(const std::wstring& imagesFolder, int storeIndex);
    // Looks the disc up in the library on the calling thread (the object, when found,
    // goes to *object) and, unless findOnly, queues a lookup of a disc the library does
    // not know or knows without title or file. Whether the library search ran.
    bool QueueDisc(const std::wstring& key, bool isCd, const CddbSummary* summary, bool findOnly,
                   std::unique_ptr<MediaObject>* object);
    // No request waits and no result is left.
    bool IsIdle();
    // UI thread: writes every result into the library; whether a disc result existed.
    bool ProcessResults();
    // Stops the worker (waiting for it) and drops all work.
    void Shutdown();

    // The current local time as an OLE automation date; tests drive it.
    void SetNowSource(std::function<double()> now);

    // The container writers, on the calling thread's store.
    void BuildCdContainer(const CdDiscRecord& record);
    void BuildDvdContainer(const DvdDiscRecord& record);

private:
    struct LibraryMatch {
        bool searched = false;
        bool lookupNeeded = true;
        std::int64_t objectId = -1;
        int hasTitle = 0;
    };

    LibraryMatch FindDiscInLibrary(const std::wstring& key, bool isCd, std::unique_ptr<MediaObject>* object);
    void ThreadProc();
    // Handles the oldest request; false when none waited.
    bool Lookup();
    void LookupCd(const DiscRequest& request);
    void Notify();

    std::wstring imagesFolder_;
    int storeIndex_ = 0;
    std::function<void()> notify_;
    std::function<double()> now_;

    // The wake event (auto-reset) and the stop flag.
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool signalled_ = false;
    bool stop_ = false;

    // Guards the arrays.
    std::mutex lock_;
    std::vector<DiscRequest> requests_;
    std::vector<CdDiscRecord> cdResults_;
    std::vector<DvdDiscRecord> dvdResults_;
    std::vector<DiscRequest> recentRequests_;

    std::thread worker_;
};
