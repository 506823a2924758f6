/*
 * Load turns a disc's folder into lists, entry times and two tables of file names. From then on,
 * moving through the disc means changing currentList_ and currentItem_ and calling the host.
 * Start, the key methods and Tick all go through SelectList, which arms the item timer and has
 * PlayItem hand the first item to the host. ItemEnded steps to the next item or arms the list
 * timer, and Tick, which needs regular calls, moves on when a timer runs out.
 */
#include "Lumaro/player/dvd/VcdPlaybackControl.h"

#include "Lumaro/player/dvd/VcdDiscFiles.h"
#include "Lumaro/player/engine/EngineHosts.h"
#include "common/TraceLog.h"
#include "platform/kernel/Clock.h"

#include <algorithm>

namespace {

// Descriptor offsets are 16 bits in units of 8 bytes: nothing beyond can be addressed.
constexpr std::size_t kVcdPsdAddressable = 0x10000 * 8;
// Room for the header and 65,535 three-byte records: 13 + 196,605 = 196,618 bytes.
constexpr std::size_t kVcdSearchLimit = kVcdSearchHeaderBytes + 0xFFFF * 3;

// Load and IsOnDrive both pass their path through here, so "/cd/" and "/cd" compare equal. A lone
// "/" is kept.
std::wstring VcdWithoutTrailingSlash(const std::wstring& path)
{
    if (path.size() > 1 && path.back() == L'/')
        return path.substr(0, path.size() - 1);
    return path;
}

} // namespace

bool VcdPlaybackControl::Load(const std::wstring& rootPath)
{
    rootPath_ = VcdWithoutTrailingSlash(rootPath);
    // The old disc's state goes before the first check that can fail, so after a failed Load there
    // are no lists and Start returns false.
    entryTimes_.clear();
    lists_.clear();
    trackFiles_.clear();
    segmentFiles_.clear();
    currentList_ = 0;
    currentItem_ = 0;
    ClearTimers();

    const VcdDiscFiles files = FindVcdDiscFiles(rootPath_);
    if (files.kind < 0)
        return false;
    const std::vector<std::uint8_t> info = ReadVcdFile(files.info, kVcdInfoBytes);
    if (info.size() < kVcdInfoBytes) {
        GetTraceLog().Info2(L"Video CD info file too short: ", files.info.c_str());
        return false;
    }
    std::vector<VcdScanPoint> scanTable;
    // A disc may lack the search or entries file, but one that is present and too short makes the
    // whole load fail.
    if (!files.search.empty()) {
        const std::vector<std::uint8_t> search = ReadVcdFile(files.search, kVcdSearchLimit);
        if (search.size() < kVcdSearchHeaderBytes)
            return false;
        const std::span<const std::uint8_t> bytes(search);
        scanTable = VcdParseScanPoints(bytes.subspan(kVcdSearchHeaderBytes),
                                       VcdSearchPointCount(bytes.first(kVcdSearchHeaderBytes)));
    }
    // Read after the scan table, which VcdEntryTimes uses for the offsets when it has points.
    std::vector<VcdEntry> entries;
    if (!files.entries.empty()) {
        const std::vector<std::uint8_t> bytes = ReadVcdFile(files.entries, kVcdEntriesBytes);
        if (bytes.size() < kVcdEntriesBytes)
            return false;
        entries = VcdParseEntries(bytes);
        entryTimes_ = VcdEntryTimes(entries, scanTable);
    }
    if (!files.psd.empty()) {
        // The info file's size is a claim: the PSD holds no more than the file has.
        const std::size_t claimed = std::min<std::size_t>(VcdInfoPsdSize(info), kVcdPsdAddressable);
        lists_ = VcdParsePsd(ReadVcdFile(files.psd, claimed), entries, entryTimes_);
    }
    // Reached without a PSD and also when its first descriptor is no list. With no entries either,
    // the chain is empty and Load fails.
    if (lists_.empty())
        lists_ = VcdEntryChain(entries.size());
    // PlayItem picks files by position, so the order of these listings decides which file a track
    // or segment number plays.
    trackFiles_ = ListVcdFolder(files.trackFolder);
    segmentFiles_ = ListVcdFolder(files.segmentFolder);
    GetTraceLog().InfoInt(L"Video CD lists", static_cast<LONG>(lists_.size()));
    return !lists_.empty();
}

bool VcdPlaybackControl::IsOnDrive(const std::wstring& drivePath)
{
    return !rootPath_.empty() && VcdWithoutTrailingSlash(drivePath) == rootPath_;
}

bool VcdPlaybackControl::Start()
{
    ClearTimers();
    currentList_ = 0;
    return !lists_.empty() && SUCCEEDED(SelectList(0, 0));
}

// An index out of range, such as the -1 of a missing link, is refused before anything changes. The
// key methods rely on this and pass their links on unchecked.
HRESULT VcdPlaybackControl::SelectList(int index, std::int64_t start)
{
    if (index < 0 || index >= static_cast<int>(lists_.size()))
        return E_FAIL;
    currentList_ = index;
    // The old list's deadlines must not fire in the new one.
    ClearTimers();
    host_->NoNumber();
    host_->Stopped();
    const VcdList& list = lists_[static_cast<std::size_t>(index)];
    ArmItemTimer(list);
    currentItem_ = 0;
    // A list without items still becomes the current one, so its links can be followed.
    if (list.items.empty())
        return S_OK;
    return PlayItem(0, start);
}

HRESULT VcdPlaybackControl::PlayItem(int item, std::int64_t start)
{
    const VcdList* list = Current();
    if (list == nullptr || item < 0 || item >= static_cast<int>(list->items.size()))
        return E_FAIL;
    const VcdPlayItem& play = list->items[static_cast<std::size_t>(item)];
    const std::vector<std::wstring>* files = nullptr;
    int index = -1;
    if (play.kind == VcdItemKind::Track) {
        files = &trackFiles_;
        // Track 2 is the first file of its folder and segment 1 the first of its own: track 5
        // plays trackFiles_[3].
        index = play.number - 2;
    } else if (play.kind == VcdItemKind::Segment) {
        files = &segmentFiles_;
        index = play.number - 1;
    }
    // An item of kind None also ends here, with files still null.
    if (files == nullptr || index < 0 || index >= static_cast<int>(files->size()))
        return E_FAIL;
    host_->NoNumber();
    // A track item without a start of its own begins where its entry does.
    const std::int64_t from = play.kind == VcdItemKind::Track && start == 0 ? play.start : start;
    // The host takes the start as a low and a high half: 10,000,000,000 (1000 s) becomes
    // 0x540BE400 and 2.
    const auto bits = static_cast<std::uint64_t>(from);
    return host_->PlayPath((*files)[static_cast<std::size_t>(index)].c_str(), static_cast<DWORD>(bits & 0xFFFFFFFFu),
                           static_cast<DWORD>(bits >> 32));
}

// Tick also calls this when the playing time runs out, so an item can end before its file does.
void VcdPlaybackControl::ItemEnded()
{
    const VcdList* list = Current();
    if (list == nullptr)
        return;
    if (list->selection) {
        ArmListTimer(*list);
        return;
    }
    if (currentItem_ + 1 < static_cast<int>(list->items.size())) {
        ArmItemTimer(*list);
        ++currentItem_;
        PlayItem(currentItem_, 0);
        return;
    }
    // After the last item the list waits. A wait of -1 arms nothing, and the list stays until a
    // key moves on.
    ArmListTimer(*list);
}

// Handles at most one timer per call, the list timer first.
void VcdPlaybackControl::Tick()
{
    if (!listTimer_ && !itemTimer_)
        return;
    const VcdList* list = Current();
    if (list == nullptr)
        return;
    if (listTimer_ && Passed(listDeadline_)) {
        // Cleared before the move, so each arming fires once.
        listTimer_ = false;
        // Without a target, a selection list plays its item again and a play list stops the
        // playback.
        const int target = list->selection ? list->timeout : list->next;
        if (target >= 0)
            SelectList(target, 0);
        else if (list->selection)
            host_->RestartItem();
        else
            host_->StopAll();
    } else if (itemTimer_ && Passed(itemDeadline_)) {
        itemTimer_ = false;
        ItemEnded();
    }
}

bool VcdPlaybackControl::IsSelectionList()
{
    const VcdList* list = Current();
    return list != nullptr && list->selection;
}

void VcdPlaybackControl::SelectByNumber(int number)
{
    const VcdList* list = Current();
    if (list == nullptr || !list->selection || number < 1 || number > static_cast<int>(list->selected.size()))
        return;
    // Numbers start at 1: key 3 takes selected[2].
    SelectList(list->selected[static_cast<std::size_t>(number - 1)], 0);
}

void VcdPlaybackControl::SelectNext()
{
    if (const VcdList* list = Current())
        SelectList(list->next, 0);
}

void VcdPlaybackControl::SelectPrevious()
{
    if (const VcdList* list = Current())
        SelectList(list->previous, 0);
}

void VcdPlaybackControl::SelectReturn()
{
    if (const VcdList* list = Current())
        SelectList(list->back, 0);
}

void VcdPlaybackControl::SelectDefault()
{
    const VcdList* list = Current();
    if (list != nullptr && list->selection)
        SelectList(list->defaultList, 0);
}

void VcdPlaybackControl::Stop()
{
    ClearTimers();
    host_->NoNumber();
    host_->Stopped();
}

// Null when no lists are loaded, as currentList_ is 0 even then.
const VcdList* VcdPlaybackControl::Current() const
{
    if (currentList_ < 0 || currentList_ >= static_cast<int>(lists_.size()))
        return nullptr;
    return &lists_[static_cast<std::size_t>(currentList_)];
}

void VcdPlaybackControl::Arm(bool& timer, unsigned long long& deadline, std::int64_t milliseconds)
{
    timer = true;
    deadline = CurrentClock().Now() + static_cast<unsigned long long>(milliseconds);
}

// True at the deadline itself, so a wait of 0 s ends at the next Tick.
bool VcdPlaybackControl::Passed(unsigned long long deadline)
{
    // A signed difference, so a counter that wraps still compares.
    return static_cast<long long>(CurrentClock().Now() - deadline) >= 0;
}

// A playing time of 150 gives 10,000 ms; 0 sets no limit, as in every selection list.
void VcdPlaybackControl::ArmItemTimer(const VcdList& list)
{
    if (list.playingTime > 0)
        Arm(itemTimer_, itemDeadline_, static_cast<std::int64_t>(list.playingTime) * 1000 / 15);
}

void VcdPlaybackControl::ArmListTimer(const VcdList& list)
{
    if (list.wait != -1)
        Arm(listTimer_, listDeadline_, static_cast<std::int64_t>(list.wait) * 1000);
}

void VcdPlaybackControl::ClearTimers()
{
    listTimer_ = false;
    itemTimer_ = false;
}
