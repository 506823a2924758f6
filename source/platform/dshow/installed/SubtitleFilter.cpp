/*
 * Draws the subtitle due at each picture's time into that picture, in place. LoadSubtitleFile
 * replaces the cues and Transform looks them up for each sample, at the time source's position or
 * else at the sample's own media time. The two may run on different threads, so the cues, flags
 * and time source are used under textLock_. The clearance below the text is one atomic value
 * shared by the whole process.
 */
#include "platform/dshow/installed/SubtitleFilter.h"

#include <atomic>
#include <cstdint>

#include "platform/com/TaskString.h"
#include "platform/dshow/core/Codes.h"
#include "platform/dshow/core/Formats.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/installed/ClassRegistration.h"
#include "platform/dshow/installed/SubtitlePainter.h"

namespace {
// Atomic because it belongs to no filter and so is not covered by a textLock_.
std::atomic<float> subtitleClearance{0};
} // namespace

bool StoreSubtitleClearance(float share)
{
    // The exchange hands back the old value in one step: storing 0.1 over 0 answers true, storing
    // 0.1 again answers false.
    return subtitleClearance.exchange(share) != share;
}

float CurrentSubtitleClearance()
{
    return subtitleClearance.load();
}

SubtitleFilter::SubtitleFilter() : WithInterfaces(Clsid, L"In", L"Out")
{}

HRESULT SubtitleFilter::LoadSubtitleFile(BSTR path)
{
    const std::wstring name = path ? std::wstring(path) : std::wstring();
    std::vector<SubtitleCue> cues;
    // The file is read before the lock is taken, so Transform is not held up by the disk or the
    // decoder.
    const HRESULT hr = ReadSubtitleCues(name, &cues);
    CriticalSectionLock lock(textLock_);
    loaded_ = SUCCEEDED(hr);
    cues_ = loaded_ ? std::move(cues) : std::vector<SubtitleCue>();
    // The language is named after the last part of the path: "/films/a.srt" gives "a.srt".
    const std::size_t slash = name.find_last_of(L'/');
    languageName_ = loaded_ ? name.substr(slash == std::wstring::npos ? 0 : slash + 1) : std::wstring();
    return hr;
}

HRESULT SubtitleFilter::SetTimeSource(ISubtitleTimeSource* source)
{
    CriticalSectionLock lock(textLock_);
    timeSource_ = source;
    return S_OK;
}

HRESULT SubtitleFilter::SetHidden(BOOL hidden)
{
    CriticalSectionLock lock(textLock_);
    hidden_ = hidden != FALSE;
    return S_OK;
}

HRESULT SubtitleFilter::GetHidden(BOOL* hidden)
{
    if (!hidden)
        return E_POINTER;
    CriticalSectionLock lock(textLock_);
    *hidden = hidden_ ? TRUE : FALSE;
    return S_OK;
}

HRESULT SubtitleFilter::GetLanguageCount(int* count)
{
    if (!count)
        return E_POINTER;
    CriticalSectionLock lock(textLock_);
    *count = loaded_ ? 1 : 0;
    return S_OK;
}

HRESULT SubtitleFilter::GetLanguageName(int index, LPWSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    CriticalSectionLock lock(textLock_);
    // A loaded file counts as exactly one language, so 0 is the one valid index.
    if (!loaded_ || index != 0)
        return E_INVALIDARG;
    *name = CopyTaskText(languageName_.c_str());
    return *name ? S_OK : E_OUTOFMEMORY;
}

HRESULT SubtitleFilter::SelectLanguage(int index)
{
    CriticalSectionLock lock(textLock_);
    return loaded_ && index == 0 ? S_OK : E_INVALIDARG;
}

HRESULT SubtitleFilter::CheckInputType(const CMediaType* type)
{
    const bool videoInfo = type && (type->formattype == FORMAT_VideoInfo || type->formattype == FORMAT_VideoInfo2);
    const BITMAPINFOHEADER* header = videoInfo ? BitmapHeaderOf(*type) : nullptr;
    if (!header)
        return E_INVALIDARG;
    // A positive biHeight means bottom-up rows, the only order the painter writes.
    if (type->majortype != MEDIATYPE_Video || type->subtype != MEDIASUBTYPE_RGB32 || header->biBitCount != 32
        || header->biWidth <= 0 || header->biHeight <= 0)
        return E_FAIL;
    return S_OK;
}

// Where in the media a picture of a playback graph lies: its start time counts from the
// current segment's start at the segment's rate; 0 for a picture without a time.
LONGLONG SubtitleFilter::MediaTimeOf(IMediaSample* sample)
{
    REFERENCE_TIME start = 0;
    REFERENCE_TIME end = 0;
    // A sample with a start but no stop time still answers with success, and the start is all that
    // is needed.
    const HRESULT timed = sample->GetTime(&start, &end);
    if (timed != S_OK && timed != VFW_S_NO_STOP_TIME)
        return 0;
    // With a segment start of 600,000,000 and rate 2, a sample at 10,000,000 lies at 620,000,000.
    return Input().CurrentStartTime() + static_cast<LONGLONG>(static_cast<double>(start) * Input().CurrentRate());
}

// Every path returns S_OK: a picture that gets no text still goes on downstream.
HRESULT SubtitleFilter::Transform(IMediaSample* sample)
{
    ComPtr<ISubtitleTimeSource> source;
    {
        CriticalSectionLock lock(textLock_);
        if (hidden_ || cues_.empty())
            return S_OK;
        // The pointer is taken under the lock and called after it, so a slow source, or one that
        // calls back into the filter, does not hold up the other methods.
        source = timeSource_;
    }
    LONGLONG time = 0;
    if (source) {
        // A source that fails counts as position 0, not as a reason to use the sample's time.
        if (FAILED(source->GetTime(&time)))
            time = 0;
    } else {
        time = MediaTimeOf(sample);
    }
    std::wstring text;
    {
        // The lock is taken anew, so the lookup uses the cues present now, even if another file
        // was loaded meanwhile.
        CriticalSectionLock lock(textLock_);
        text = CueTextAt(cues_, time);
    }
    if (text.empty())
        return S_OK;
    const BITMAPINFOHEADER* header = BitmapHeaderOf(Input().CurrentMediaType());
    BYTE* pixels = nullptr;
    if (!header || FAILED(sample->GetPointer(&pixels)))
        return S_OK;
    const int width = header->biWidth;
    const int height = header->biHeight;
    // The painter writes over the whole picture area, so the buffer has to hold it all: 1920 by
    // 1080 needs 8,294,400 bytes. The 64-bit product keeps large sizes from overflowing.
    if (sample->GetActualDataLength() < std::int64_t{width} * height * 4)
        return S_OK;
    // A picture the text cannot be drawn into passes as it came.
    PaintSubtitle(pixels, width, height, text, CurrentSubtitleClearance());
    return S_OK;
}

HRESULT RegisterSubtitleFilter()
{
    return RegisterClassFactory<SubtitleFilter>();
}
