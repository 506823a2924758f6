#pragma once
// The disc lookup: gives every inserted audio CD and DVD a place in the media library
// and completes library items that lack tags or art. The player queues a disc or an
// item; one worker thread asks the CD database and the online sources (when the
// settings and the connection allow) and leaves the results in lists; the player is
// told through its notification callback and lets ProcessResults write the results into
// the library on its UI thread, where the library is written only. A disc handled in
// the last minute is not looked up again.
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

    // Starts the worker; storeIndex names the library store each thread opens. A
    // thumbnail database path (when not empty) becomes the process's image cache.
    void StartLookup(const std::wstring& imagesFolder, const std::wstring& thumbnailDbPath, int storeIndex);
    // Looks the disc up in the library on the calling thread (the object, when found,
    // goes to *object) and, unless findOnly, queues a lookup of a disc the library does
    // not know or knows without title or file. Whether the library search ran.
    bool QueueDisc(const std::wstring& key, bool isCd, const CddbSummary* summary, bool findOnly,
                   std::unique_ptr<MediaObject>* object);
    // Asks for the missing metadata of an item (UI thread): the first pass reads the
    // item's file (or types its network address) without online sources, the second
    // asks the online sources for what is still missing. libraryObjectId is the item's
    // object in the local library, -1 when it is not there.
    void QueueItemMetadata(IItemSource* item, std::int64_t libraryObjectId, const std::wstring& path,
                           const std::wstring& title, const std::wstring& album, const std::wstring& artist,
                           DWORD wanted, bool network);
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
    // Writes a pass's record into the item's library object (then renews the folder
    // pictures) and into the item's own object, and tells the item.
    void WriteItemMetadata(ItemResult& result);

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
    // The album's cover (looked up online unless the record has one) into the art
    // folder, and the artists' pictures.
    void FetchCdArt(CdDiscRecord& record);
    void LookupItem(const DiscRequest& request);
    // One pass over an item request's resource into info; whether it gave a record.
    bool ReadItem(const DiscRequest& request, MediaInfo& info, DWORD lookupFlags, bool amg, bool amazon,
                  bool artistPictures);
    void AppendItemResult(const DiscRequest& request, MediaInfo info);
    // Sets the wake event: the worker takes the queued requests.
    void WakeWorker();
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
    std::vector<ItemResult> itemResults_;
    std::vector<DiscRequest> recentRequests_;
    // Items of finished item requests, released on the UI thread by ProcessResults.
    std::vector<ComPtr<IItemSource>> finishedItems_;

    std::thread worker_;
};
