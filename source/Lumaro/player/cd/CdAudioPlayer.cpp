/*
 * Reads the audio tracks of a CD into a table and has the host play them in an order that can be
 * shuffled. Loading fills the table and resets the order to that of the disc. From then on
 * current_ is a position in playOrder_, not a track, and each move turns a position into a track
 * index before calling the host. Shuffling has to carry current_ along so that it still points at
 * the same track.
 */
#include "Lumaro/player/cd/CdAudioPlayer.h"

#include "common/RandomNumbers.h"
#include "common/TraceLog.h"
#include "platform/devices/cd/CdToc.h"
#include "platform/text/Utf.h"

#include <numeric>
#include <utility>

namespace {

// The library's last error is read here, so callers log before they close the drive.
void LogCdAccessFailure(const wchar_t* operation, int result)
{
    GetTraceLog().ErrorInts(operation, result, CdAccessLastError(), CdAccessLastAspiStatus());
}

} // namespace

int CdAudioPlayer::Load(const std::wstring& path)
{
    GetTraceLog().Info2(L"ReadCD ", path.c_str());
    tracks_.clear();
    summary_ = CddbSummary{};
    const std::string text = WideToUtf8(path);
    drivePath_ = Utf8ToWide(CdDrivePath(text));
    ReadDisc(text);
    playOrder_.resize(tracks_.size());
    std::iota(playOrder_.begin(), playOrder_.end(), 0);
    if (tracks_.empty())
        GetTraceLog().Info(L"There is no track in CD");
    return static_cast<int>(tracks_.size());
}

// A failure leaves the table empty, which Load reports as 0 tracks. Every path after a successful
// open must close the handle.
void CdAudioPlayer::ReadDisc(const std::string& path)
{
    // The library reads a disc's identity as it comes in: that short hold is waited for.
    const int handle = OpenCDROMWhenFree(path);
    if (handle == 0) {
        LogCdAccessFailure(L"OpenCDROM", kCdFailure);
        return;
    }
    ModifyCdParameter(handle, '$', 1);
    BYTE toc[kCdTocSize] = {};
    if (const int result = ReadTOC(handle, toc); result != kCdSuccess) {
        LogCdAccessFailure(L"ReadTOC", result);
        CloseCDROM(handle);
        return;
    }
    const int first = toc[2];
    for (int track = first; track <= toc[3]; ++track) {
        // Control bits 4: a data track.
        if ((CdTocDescriptor(toc, track - first)[1] & 0x07) == kCdDataTrackControl)
            continue;
        // The index counts from 0 and keeps its place on the disc: with track 1 as data, track 2
        // is stored as index 1. The length stays 0 if the summary fails.
        tracks_.push_back(CdTrack{track - 1, 0});
    }
    if (!tracks_.empty()) {
        CddbSummary summary;
        if (ComputeCddbSummary(handle, toc, summary) == kCdSuccess) {
            // Lengths are counted from the disc's first track: with first 1, index 2 reads slot 2.
            for (CdTrack& track : tracks_)
                track.length = summary.values[CddbSummary::kLengthsAt + track.index + 1 - first];
            summary_ = summary;
        }
    }
    CloseCDROM(handle);
}

// A negative track starts the order at its beginning. With order 2, 0, 1, track 0 gives position
// 1. A track outside the order is refused.
bool CdAudioPlayer::PlayFrom(int track)
{
    int position = 0;
    if (track >= 0) {
        position = track;
        for (std::size_t at = 0; at < playOrder_.size(); ++at) {
            if (playOrder_[at] == track) {
                position = static_cast<int>(at);
                break;
            }
        }
    }
    if (position < 0 || position >= static_cast<int>(playOrder_.size()))
        return false;
    return SUCCEEDED(PlayAt(position, 0));
}

int CdAudioPlayer::PlayAt(int position, std::int64_t start)
{
    host_->NoNumber();
    current_ = position;
    const int index = position >= 0 && position < static_cast<int>(playOrder_.size()) ? playOrder_[position] : position;
    // The 64-bit start is split into its low and high halves.
    return host_->PlayIndex(index, static_cast<DWORD>(start),
                            static_cast<DWORD>(static_cast<std::uint64_t>(start) >> 32));
}

void CdAudioPlayer::Next()
{
    if (tracks_.empty())
        return;
    int position = current_ + 1;
    if (position >= static_cast<int>(playOrder_.size())) {
        if (!host_->IsRepeatList()) {
            host_->StopAll();
            return;
        }
        position = 0;
    }
    PlayAt(position, 0);
}

// Going back from the first position stops playback, even when the list repeats.
void CdAudioPlayer::Previous()
{
    if (tracks_.empty())
        return;
    if (current_ <= 0) {
        host_->StopAll();
        return;
    }
    PlayAt(current_ - 1, 0);
}

void CdAudioPlayer::PlayTrack(int trackIndex)
{
    for (std::size_t position = 0; position < playOrder_.size(); ++position) {
        if (playOrder_[position] != trackIndex)
            continue;
        current_ = static_cast<int>(position);
        host_->NoNumber();
        host_->PlayIndex(trackIndex, 0, 0);
    }
}

void CdAudioPlayer::SetShuffle(bool shuffle)
{
    const int count = static_cast<int>(tracks_.size());
    // The position becomes a track index, which is also its position in the unshuffled order.
    if (current_ >= 0 && current_ < static_cast<int>(playOrder_.size()))
        current_ = playOrder_[current_];
    playOrder_.resize(count);
    std::iota(playOrder_.begin(), playOrder_.end(), 0);
    if (!shuffle)
        return;
    for (int i = 0; i < count; ++i) {
        // The partner comes from the part not yet fixed, so the draw must stay below count - i. If
        // the current track is swapped, current_ follows it.
        const int j = i + ScaledRandom15(count - i);
        std::swap(playOrder_[i], playOrder_[j]);
        if (i == current_)
            current_ = j;
        else if (j == current_)
            current_ = i;
    }
}

bool CdAudioPlayer::IsOnDrive(const std::wstring& drivePath)
{
    // Before a disc is loaded the stored path is empty and no drive matches.
    return !drivePath_.empty() && Utf8ToWide(CdDrivePath(WideToUtf8(drivePath))) == drivePath_;
}

void CdAudioPlayer::Stop()
{
    host_->NoNumber();
    host_->Stopped();
}

void CdAudioPlayer::StopCdAccess()
{
    CdAccessShutdown();
}
