#include "Lumaro/player/disc/DiscInfo.h"

#include "Lumaro/player/cd/CddbLookup.h"
#include "Lumaro/player/cd/CddbRecord.h"
#include "Lumaro/settings/MainSettings.h"
#include "common/LocalTime.h"
#include "common/SystemQueries.h"
#include "common/TraceLog.h"
#include "medialib/didl/MediaObject.h"

#include <algorithm>
#include <new>

namespace {

// One minute as a fraction of a day.
constexpr double kRecentDays = 0.000694444;
constexpr int kCddbMatchCapacity = 32;
constexpr int kCddbRecordBytes = 32768;

// Appends under the caller's lock; a vector that cannot grow drops the entry.
template <typename Entry>
void AppendOrDrop(std::vector<Entry>& list, Entry entry, const wchar_t* what)
{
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
    record.album = parsed.title;
    record.genre = parsed.genre;
    record.date = CddbYearToDate(parsed.year);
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
    if (count < 1 || count > CddbDiscToc::kMaxTracks)
        return;
    toc.discId = static_cast<std::uint32_t>(summary.values[0]);
    toc.trackCount = count;
    for (int index = 0; index < count; ++index)
        toc.trackOffsets[index] = summary.values[2 + index];
    toc.leadOutSeconds = summary.values[2 + count];
}

DiscInfo::DiscInfo(std::function<void()> notify) : notify_(std::move(notify)), now_(GetLocalVariantTime)
{}

DiscInfo::~DiscInfo()
{
    Shutdown();
}

void DiscInfo::StartLookup(const std::wstring& imagesFolder, int storeIndex)
{
    imagesFolder_ = imagesFolder;
    storeIndex_ = storeIndex;
    if (worker_.joinable())
        return;
    {
        std::lock_guard<std::mutex> hold(wakeMutex_);
        stop_ = false;
    }
    worker_ = std::thread([this] { ThreadProc(); });
}

void DiscInfo::SetNowSource(std::function<double()> now)
{
    std::lock_guard<std::mutex> hold(lock_);
    now_ = std::move(now);
}

bool DiscInfo::QueueDisc(const std::wstring& key, bool isCd, const CddbSummary* summary, bool findOnly,
                         std::unique_ptr<MediaObject>* object)
{
    const LibraryMatch match = FindDiscInLibrary(key, isCd, object);
    if (findOnly)
        return match.searched;
    if (match.searched && !match.lookupNeeded)
        return match.searched;

    std::lock_guard<std::mutex> hold(lock_);
    const int cdFlag = isCd ? 1 : 0;
    const auto same = [&](const DiscRequest& request) { return request.isCd == cdFlag && request.key == key; };
    if (std::any_of(requests_.begin(), requests_.end(), same))
        return match.searched;
    const double oldest = now_() - kRecentDays;
    std::erase_if(recentRequests_, [oldest](const DiscRequest& request) { return request.finishedAt < oldest; });
    if (std::any_of(recentRequests_.begin(), recentRequests_.end(), same))
        return match.searched;

    DiscRequest request;
    request.key = key;
    request.isCd = cdFlag;
    request.libraryObjectId = match.objectId;
    request.hasTitle = match.hasTitle;
    if (summary != nullptr)
        request.summary = *summary;
    AppendOrDrop(requests_, std::move(request), L"DiscInfo: a disc request was dropped");
    {
        std::lock_guard<std::mutex> wake(wakeMutex_);
        signalled_ = true;
    }
    wake_.notify_one();
    return match.searched;
}

bool DiscInfo::IsIdle()
{
    std::lock_guard<std::mutex> hold(lock_);
    return requests_.empty() && cdResults_.empty() && dvdResults_.empty();
}

bool DiscInfo::ProcessResults()
{
    std::vector<CdDiscRecord> cds;
    std::vector<DvdDiscRecord> dvds;
    {
        std::lock_guard<std::mutex> hold(lock_);
        cds.swap(cdResults_);
        dvds.swap(dvdResults_);
    }
    for (const CdDiscRecord& record : cds)
        BuildCdContainer(record);
    for (const DvdDiscRecord& record : dvds)
        BuildDvdContainer(record);
    return !cds.empty() || !dvds.empty();
}

void DiscInfo::Shutdown()
{
    {
        std::lock_guard<std::mutex> hold(wakeMutex_);
        stop_ = true;
        signalled_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable())
        worker_.join();
    std::lock_guard<std::mutex> hold(lock_);
    requests_.clear();
    cdResults_.clear();
    dvdResults_.clear();
    recentRequests_.clear();
}

void DiscInfo::ThreadProc()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> wait(wakeMutex_);
            wake_.wait(wait, [this] { return signalled_; });
            signalled_ = false;
            if (stop_)
                return;
        }
        while (Lookup()) {
            std::lock_guard<std::mutex> hold(wakeMutex_);
            if (stop_)
                return;
        }
    }
}

bool DiscInfo::Lookup()
{
    DiscRequest request;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (requests_.empty())
            return false;
        request = requests_.front();
    }

    if (request.isCd != 0) {
        LookupCd(request);
    } else {
        DvdDiscRecord record{request.key, request.libraryObjectId, request.hasTitle};
        {
            std::lock_guard<std::mutex> hold(lock_);
            AppendOrDrop(dvdResults_, std::move(record), L"DiscInfo: a DVD result was dropped");
        }
        Notify();
    }

    std::lock_guard<std::mutex> hold(lock_);
    if (!requests_.empty())
        requests_.erase(requests_.begin());
    request.finishedAt = now_();
    AppendOrDrop(recentRequests_, std::move(request), L"DiscInfo: a finished request was not kept");
    return true;
}

void DiscInfo::LookupCd(const DiscRequest& request)
{
    CdDiscRecord record;
    record.key = request.key;
    record.libraryObjectId = request.libraryObjectId;
    record.hasTitle = request.hasTitle;

    const Settings::MainRecord& settings = Settings::MainProcessRecord();
    CddbDiscToc toc;
    FillCddbDiscToc(request.summary, toc);
    if (settings.useFreeDB != 0 && toc.trackCount > 0 && IsConnectedToInternet()) {
        std::vector<CddbMatch> matches(kCddbMatchCapacity);
        int count = kCddbMatchCapacity;
        std::vector<char> text(kCddbRecordBytes);
        if (CddbQuery(toc, matches.data(), &count) == kCddbDone && count > 0
            && CddbRead(matches[0], text.data(), kCddbRecordBytes) == kCddbDone) {
            // A record that does not parse gives empty fields and no tracks.
            CddbRecord parsed;
            if (parsed.Parse(text.data()) == 1)
                TakeRecord(parsed, request.summary, toc.trackCount, record);
        }
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        AppendOrDrop(cdResults_, std::move(record), L"DiscInfo: a CD result was dropped");
    }
    Notify();
}
void DiscInfo::Notify()
{
    if (notify_)
        notify_();
}
