/*
 * Looks up discs and media items on one worker thread and hands the results back for the library
 * to be written elsewhere. Requests join a queue and wake the worker, which takes them in order,
 * fills result lists and calls the notify function; ProcessResults then empties those lists and
 * does the writing on its caller's thread. One mutex, lock_, guards the queue, the lists and the
 * clock, while wakeMutex_ guards only the stop and wake flags. StartLookup must run before queued
 * requests are worked on, and Shutdown ends the worker before it discards what is left.
 */
#include "Lumaro/player/disc/DiscInfo.h"

#include "Lumaro/player/cd/CddbLookup.h"
#include "Lumaro/player/cd/CddbRecord.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/LocalTime.h"
#include "common/MediaFileTypes.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "medialib/art/FolderArt.h"
#include "medialib/didl/MediaObject.h"
#include "medialib/metadata/AlbumArt.h"
#include "medialib/metadata/TagText.h"
#include "medialib/metadata/online/AmazonLookup.h"
#include "medialib/metadata/online/AudioscrobblerLookup.h"
#include "medialib/metadata/online/CoverDownload.h"
#include "medialib/store/ImageCache.h"

#include <algorithm>
#include <new>

namespace {

// One minute as a fraction of a day.
constexpr double kRecentDays = 0.000694444;
constexpr int kCddbMatchCapacity = 32;
// Used both as the size of the text buffer and as the limit given to CddbRead, so the two cannot
// drift apart.
constexpr int kCddbRecordBytes = 32768;
constexpr DWORD kImageCacheBusyMs = 5000;

// Appends under the caller's lock; a vector that cannot grow drops the entry.
template <typename Entry>
void AppendOrDrop(std::vector<Entry>& list, Entry entry, const wchar_t* what)
{
    // Called with the lock held on a list that other threads use. A failed push_back leaves the
    // list as it was, and the entry is destroyed on the calling thread when this returns.
    try {
        list.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        GetTraceLog().Error(E_OUTOFMEMORY, what);
    }
}

// The database record's disc fields and track titles, with the track lengths of the
// summary.
void TakeRecord(const CddbRecord& parsed, const CddbSummary& summary, int trackCount, CdDiscRecord& record)
{
    record.artist = parsed.artist;
    // The album is the part of DTITLE after " / ", not the whole disc title.
    record.album = parsed.title;
    record.genre = parsed.genre;
    record.date = CddbYearToDate(parsed.year);
    // The disc's own track count sets the number of entries, not the record's. A track the record
    // lacks still gets an entry with its length and an empty title, which keeps position and track
    // number in step for CdTrackObject.
    for (int index = 0; index < trackCount && index < CddbRecord::kMaxTracks; ++index) {
        CdTrackEntry entry;
        if (parsed.tracks[index])
            entry.title = parsed.tracks[index]->title;
        entry.length = summary.values[CddbSummary::kLengthsAt + index];
        record.tracks.push_back(std::move(entry));
    }
}

} // namespace

void FillCddbDiscToc(const CddbSummary& summary, CddbDiscToc& toc)
{
    const int count = summary.values[1];
    toc = CddbDiscToc{};
    // An unusable count leaves the toc in its reset state, and LookupCd goes online only when
    // trackCount is above 0.
    if (count < 1 || count > CddbDiscToc::kMaxTracks)
        return;
    toc.discId = static_cast<std::uint32_t>(summary.values[0]);
    toc.trackCount = count;
    for (int index = 0; index < count; ++index)
        toc.trackOffsets[index] = summary.values[2 + index];
    // The offsets fill the slots from 2 on and the lead-out follows them directly: with 12 tracks
    // the offsets are values 2 to 13 and the lead-out seconds value 14.
    toc.leadOutSeconds = summary.values[2 + count];
}

DiscInfo::DiscInfo(std::function<void()> notify) : notify_(std::move(notify)), now_(GetLocalVariantTime)
{}

DiscInfo::~DiscInfo()
{
    // The worker must be joined before the members it uses go away, and destroying a std::thread
    // that is still joinable ends the program.
    Shutdown();
}

void DiscInfo::StartLookup(const std::wstring& imagesFolder, const std::wstring& thumbnailDbPath, int storeIndex)
{
    imagesFolder_ = imagesFolder;
    storeIndex_ = storeIndex;
    if (!thumbnailDbPath.empty())
        SetImageCacheDbPath(thumbnailDbPath, kImageCacheBusyMs);
    // A repeated call starts no second worker; assigning to a std::thread that is still joinable
    // would end the program.
    if (worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(wakeMutex_);
        // Shutdown leaves stop_ set, so it is cleared before the thread starts; otherwise a
        // restarted worker would return at its first wake.
        stop_ = false;
    }
    worker_ = std::thread([this] { ThreadProc(); });
}

void DiscInfo::SetNowSource(std::function<double()> now)
{
    // QueueDisc and Lookup call now_ while holding lock_, so it is replaced under the same lock.
    std::lock_guard<std::mutex> hold(lock_);
    now_ = std::move(now);
}

// The return value tells whether the library could be searched, not whether a request was queued.
// With findOnly the call ends after the search; otherwise a request is added only for a disc that
// needs a lookup and is neither queued nor recently finished.
bool DiscInfo::QueueDisc(const std::wstring& key, bool isCd, const CddbSummary* summary, bool findOnly,
                         std::unique_ptr<MediaObject>* object)
{
    // The search runs before lock_ is taken, so the worker is not held up by the database.
    const LibraryMatch match = FindDiscInLibrary(key, isCd, object);
    if (findOnly)
        return match.searched;
    if (match.searched && !match.lookupNeeded)
        return match.searched;

    std::lock_guard<std::mutex> hold(lock_);
    const int cdFlag = isCd ? 1 : 0;
    const auto same = [&](const DiscRequest& request) { return request.isCd == cdFlag && request.key == key; };
    // This also catches the disc being looked up right now, because Lookup leaves its request at
    // the front of the queue until the work is done.
    if (std::any_of(requests_.begin(), requests_.end(), same))
        return match.searched;
    const double oldest = now_() - kRecentDays;
    // Times are in days, so the window is about 60 seconds: a disc finished 30 seconds ago is
    // still listed and not queued again, one finished 2 minutes ago is dropped from the list and
    // may be.
    std::erase_if(recentRequests_, [oldest](const DiscRequest& request) { return request.finishedAt < oldest; });
    if (std::any_of(recentRequests_.begin(), recentRequests_.end(), same))
        return match.searched;

    DiscRequest request;
    request.key = key;
    request.isCd = cdFlag;
    // The match found now travels with the request, and BuildCdContainer or BuildDvdContainer
    // later decides by it whether to replace, update or skip.
    request.libraryObjectId = match.objectId;
    request.hasTitle = match.hasTitle;
    if (summary != nullptr)
        request.summary = *summary;
    AppendOrDrop(requests_, std::move(request), L"DiscInfo: a disc request was dropped");
    // Takes wakeMutex_ while lock_ is held. No code here takes them in the opposite order, and
    // that must stay so to avoid a deadlock.
    WakeWorker();
    return match.searched;
}

void DiscInfo::QueueItemMetadata(IItemSource* item, std::int64_t libraryObjectId, const std::wstring& path,
                                 const std::wstring& title, const std::wstring& album, const std::wstring& artist,
                                 DWORD wanted, bool network)
{
    DiscRequest request;
    // A set item is what makes Lookup treat this as an item request. The request holds a reference
    // to it until the work is finished.
    request.item = item;
    request.libraryObjectId = libraryObjectId;
    request.path = path;
    request.title = title;
    request.album = album;
    request.artist = artist;
    request.wanted = wanted;
    request.network = network ? 1 : 0;
    {
        std::lock_guard<std::mutex> hold(lock_);
        AppendOrDrop(requests_, std::move(request), L"DiscInfo: an item request was dropped");
    }
    WakeWorker();
}

bool DiscInfo::IsIdle()
{
    std::lock_guard<std::mutex> hold(lock_);
    // A running lookup counts as work, since its request stays queued until its results have been
    // appended. Items waiting only to be released are not counted.
    return requests_.empty() && cdResults_.empty() && dvdResults_.empty() && itemResults_.empty();
}

bool DiscInfo::ProcessResults()
{
    std::vector<CdDiscRecord> cds;
    std::vector<DvdDiscRecord> dvds;
    std::vector<ItemResult> items;
    std::vector<ComPtr<IItemSource>> finished;
    {
        // The lists are swapped out under the lock and written after it is released, so slow
        // database work does not block the worker or new requests.
        std::lock_guard<std::mutex> hold(lock_);
        cds.swap(cdResults_);
        dvds.swap(dvdResults_);
        items.swap(itemResults_);
        // Nothing is done with these items; their references are dropped when the local list goes
        // out of scope, on this caller's thread.
        finished.swap(finishedItems_);
    }
    for (const CdDiscRecord& record : cds)
        BuildCdContainer(record);
    for (const DvdDiscRecord& record : dvds)
        BuildDvdContainer(record);
    for (ItemResult& result : items)
        WriteItemMetadata(result);
    // Only disc results count here; a call that handled nothing but items returns false.
    return !cds.empty() || !dvds.empty();
}

void DiscInfo::Shutdown()
{
    {
        std::lock_guard<std::mutex> hold(wakeMutex_);
        stop_ = true;
        // The worker waits on signalled_ alone, so setting only stop_ would leave it asleep and
        // the join below would not return.
        signalled_ = true;
    }
    wake_.notify_one();
    // Waits for the lookup in progress to finish. lock_ must not be held here, because the worker
    // needs it to store its results.
    if (worker_.joinable())
        worker_.join();
    // The lists are cleared only after the join, when the worker can no longer append to them.
    // Results not yet processed are discarded.
    std::lock_guard<std::mutex> hold(lock_);
    requests_.clear();
    cdResults_.clear();
    dvdResults_.clear();
    itemResults_.clear();
    recentRequests_.clear();
    finishedItems_.clear();
}

void DiscInfo::ThreadProc()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> wait(wakeMutex_);
            wake_.wait(wait, [this] { return signalled_; });
            // The flag is cleared before the queue is drained, so a request that arrives during
            // the drain sets it again and costs at most one empty pass.
            signalled_ = false;
            if (stop_)
                return;
        }
        // Each call handles one request, and the stop flag is checked between requests. No lock is
        // held while Lookup runs.
        while (Lookup()) {
            std::lock_guard<std::mutex> hold(wakeMutex_);
            if (stop_)
                return;
        }
    }
}

// Handles the request at the front of the queue and returns false only when the queue is empty.
// The request is copied, worked on without the lock and removed afterwards, so QueueDisc and
// IsIdle can still see it meanwhile.
bool DiscInfo::Lookup()
{
    DiscRequest request;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (requests_.empty())
            return false;
        request = requests_.front();
    }

    if (request.item) {
        LookupItem(request);
    } else if (request.isCd != 0) {
        LookupCd(request);
    } else {
        // A DVD gets no online lookup; its key and library match are passed straight on as the
        // result.
        DvdDiscRecord record{request.key, request.libraryObjectId, request.hasTitle};
        {
            std::lock_guard<std::mutex> hold(lock_);
            AppendOrDrop(dvdResults_, std::move(record), L"DiscInfo: a DVD result was dropped");
        }
        Notify();
    }

    if (request.item) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!requests_.empty())
                requests_.erase(requests_.begin());
            // The item is let go on the UI thread, where the library's items live.
            AppendOrDrop(finishedItems_, std::move(request.item), L"DiscInfo: a finished item was let go here");
        }
        Notify();
        return true;
    }
    std::lock_guard<std::mutex> hold(lock_);
    if (!requests_.empty())
        requests_.erase(requests_.begin());
    // Starts the one-minute window in which QueueDisc ignores the same disc. Item requests return
    // before this and are not remembered.
    request.finishedAt = now_();
    AppendOrDrop(recentRequests_, std::move(request), L"DiscInfo: a finished request was not kept");
    return true;
}

// Produces one result whatever the online lookup gives. With the service off, no usable toc or no
// match, the record still carries the key and library match, so the disc can be added to the
// library without names.
void DiscInfo::LookupCd(const DiscRequest& request)
{
    CdDiscRecord record;
    record.key = request.key;
    record.libraryObjectId = request.libraryObjectId;
    record.hasTitle = request.hasTitle;

    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    CddbDiscToc toc;
    FillCddbDiscToc(request.summary, toc);
    // The connection is tested last, only when the setting and the toc would allow a query.
    if (settings.useFreeDB != 0 && toc.trackCount > 0 && IsConnectedToInternet()) {
        std::vector<CddbMatch> matches(kCddbMatchCapacity);
        int count = kCddbMatchCapacity;
        std::vector<char> text(kCddbRecordBytes);
        // Only the first match is read, even when the query returns several.
        if (CddbQuery(toc, matches.data(), &count) == kCddbDone && count > 0
            && CddbRead(matches[0], text.data(), kCddbRecordBytes) == kCddbDone) {
            // A record that does not parse gives empty fields and no tracks.
            CddbRecord parsed;
            if (parsed.Parse(text.data()) == 1)
                TakeRecord(parsed, request.summary, toc.trackCount, record);
            // The cover must be in the art folder before the record is appended below, because
            // BuildCdContainer looks for it there and does not download.
            FetchCdArt(record);
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        AppendOrDrop(cdResults_, std::move(record), L"DiscInfo: a CD result was dropped");
    }
    Notify();
}

bool DiscInfo::ReadItem(const DiscRequest& request, MediaInfo& info, DWORD lookupFlags, bool amg, bool amazon,
                        bool artistPictures)
{
    info = MediaInfo{};
    info.title = request.title;
    info.album = request.album;
    SplitNameList(request.artist, info.artists);
    info.lookupFlags = lookupFlags;
    if (request.network != 0) {
        info.resource.path = request.path;
        // A network item is not opened as a file: only its art is resolved, from the names in the
        // request, and the call reports success whether or not art was found.
        AlbumArt::Resolve(&info, 1, amg ? 1 : 0, amazon ? 1 : 0, 0, imagesFolder_);
        info.artResource.ResolveTypeAndSize();
        return true;
    }
    int notMedia = 0;
    return MediaInfo::ReadFromFile(imagesFolder_, request.path, nullptr, &info, amg ? 1 : 0, amazon ? 1 : 0,
                                   artistPictures ? 1 : 0, 0, ImageCache::ForCurrentThread(), 0, &notMedia, nullptr)
        != 0;
}

void DiscInfo::AppendItemResult(const DiscRequest& request, MediaInfo info)
{
    {
        std::lock_guard<std::mutex> hold(lock_);
        // The result holds its own reference to the item, so it stays alive after the request is
        // removed from the queue.
        AppendOrDrop(itemResults_, ItemResult{std::move(info), request.item, request.libraryObjectId},
                     L"DiscInfo: an item result was dropped");
    }
    Notify();
}

// Works in up to two passes. The first uses no online source, so its result appears early; the
// second asks the enabled services for what is still missing and adds another result for the same
// item, which ProcessResults applies after the first.
void DiscInfo::LookupItem(const DiscRequest& request)
{
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    const DWORD wanted = request.wanted;

    MediaInfo first;
    bool read = false;
    if ((wanted & (kLookupMetadata | kLookupArt)) != 0) {
        read = ReadItem(request, first, wanted, false, false, false);
        // Passes a copy, because the first result is still needed below to work out what is
        // missing.
        if (read)
            AppendItemResult(request, first);
    }

    // What is still missing: everything, unless the first pass gave a record that a
    // lookup can work from.
    DWORD missing = kLookupMetadata | kLookupArt;
    DWORD kind = read ? first.resource.kind : 0;
    if (!read) {
        // Without a first result the kind is taken from the path alone, as it decides below which
        // services are used.
        ResourceInfo typed;
        typed.path = request.path;
        typed.ResolveType();
        kind = typed.kind;
    } else if (request.network == 0 && first.resource.resolved) {
        // Audio needs an album and an artist, video a title. An audio file with both but no cover
        // leaves only kLookupArt missing; with a cover nothing is missing.
        const bool describes = (kind == stypeAudio && !first.album.empty() && !first.artists.empty())
            || (kind == stypeVideo && !first.title.empty());
        if (describes)
            missing = first.artResource.path.empty() ? kLookupArt : 0;
    }

    bool amg = settings.useAMG != 0;
    const bool amazon = settings.useAmazon != 0;
    if (kind == stypeAudio)
        amg = amg && missing != 0;
    else if (kind == stypeVideo)
        amg = false;
    // The second pass could find nothing new without an online source, so the first result stands.
    if (!amg && !amazon)
        return;
    // The product code is a candidate even when nothing else is missing, but only what the caller
    // wanted is kept. For a complete audio file with the code wanted, bits is kLookupProductCode
    // alone; without it, bits is 0 and the lookup ends.
    const DWORD bits = (missing | kLookupProductCode) & wanted;
    if (bits == 0)
        return;
    MediaInfo second;
    if (ReadItem(request, second, bits, amg, amazon, settings.useAudioScrobbler != 0))
        AppendItemResult(request, std::move(second));
}

void DiscInfo::FetchCdArt(CdDiscRecord& record)
{
    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    std::vector<std::wstring> artists;
    SplitNameList(record.artist, artists);
    if (settings.useAmazon != 0 && record.artPath.empty()) {
        MediaInfo album;
        album.album = record.album;
        album.artists = artists;
        album.lookupFlags = kLookupArt | kLookupProductCode;
        AmazonLookup::FindMusicAlbum(&album, true);
        record.artPath = album.coverArt;
        // A product code already in the record is kept.
        if (record.upc.empty())
            record.upc = album.upc;
    }
    // The cover goes into the art folder once, under the album and each artist.
    std::wstring cached;
    // The tests run from cheap to costly: there is an address, no cover is cached yet, a path can
    // be built, and only then is the picture downloaded. The copy for the artists needs that
    // download to have succeeded.
    if (!record.artPath.empty()
        && !FolderArt::FindForFile(imagesFolder_, artMusicAlbum, record.album, &artists, true, cached)
        && FolderArt::BuildArtPath(imagesFolder_, artMusicAlbum, record.album, &artists, true, cached)
        && CoverArt::Download(record.artPath, cached))
        FolderArt::CopyAlbumArt(cached, imagesFolder_, record.album, &artists);
    // Artist pictures are separate from the cover, so they are fetched even when no cover was
    // found. The result is not stored in the record.
    if (settings.useAudioScrobbler != 0) {
        for (const std::wstring& artist : artists)
            AudioscrobblerLookup::FindArtistPicture(imagesFolder_, artist);
    }
}

void DiscInfo::WakeWorker()
{
    {
        std::lock_guard<std::mutex> wake(wakeMutex_);
        // The flag, not the notification, carries the message: a worker busy at this moment sees
        // it at its next wait, so the wake is not lost.
        signalled_ = true;
    }
    wake_.notify_one();
}

void DiscInfo::Notify()
{
    // Callers release their locks first, so the function may call back into this object. The test
    // is needed because calling an empty std::function throws.
    if (notify_)
        notify_();
}
