// The audio and subtitle streams of the open item: collected from the first filter
// downstream of the source that offers them, the user's preferred language chosen,
// the current stream enabled, and the cycles through them.
#include "Lumaro/graph/MediaGraph.h"

#include "platform/com/TaskMem.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"
#include "platform/dshow/installed/Languages.h"

#include <cstring>

namespace {

// The major type of subtitle streams beside MEDIATYPE_Text.
constexpr GUID kSubtitleMajorType = MakeGuid("E487EB08-6B26-4BE9-9DD3-993434D313FD");

bool IsSubtitleType(REFGUID majorType)
{
    return majorType == MEDIATYPE_Text || majorType == kSubtitleMajorType;
}

std::wstring NumberedName(std::size_t place, const std::wstring& name)
{
    return std::to_wstring(place + 1) + L". " + name;
}

// The streams of one kind an IAMStreamSelect lists, numbered after those already found.
void AddSelectableStreams(IAMStreamSelect* select, bool audio, std::vector<StreamEntry>* streams)
{
    DWORD count = 0;
    if (FAILED(select->Count(&count)))
        return;
    for (DWORD i = 0; i < count; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        LCID lcid = 0;
        wchar_t* name = nullptr;
        if (select->Info(static_cast<LONG>(i), &type, nullptr, &lcid, nullptr, &name, nullptr, nullptr) != S_OK)
            continue;
        const bool wanted = type && (audio ? type->majortype == MEDIATYPE_Audio : IsSubtitleType(type->majortype));
        if (wanted) {
            StreamEntry entry;
            entry.index = static_cast<int>(i);
            entry.lcid = lcid;
            entry.name = NumberedName(streams->size(), name ? name : L"");
            streams->push_back(std::move(entry));
        }
        if (type)
            DeleteMediaType(type);
        CoTaskMemFree(name);
    }
}

// The stream of the preferred language (its LCID and two-letter code): its LCID, else
// the first with the same code, else the first stream.
int PreferredStream(LCID preferred, const char* preferredCode, const std::vector<StreamEntry>& streams)
{
    int sameLanguage = -1;
    for (std::size_t i = 0; i < streams.size(); ++i) {
        if (preferred == 0 || streams[i].lcid == preferred)
            return static_cast<int>(i);
        if (sameLanguage >= 0 || !preferredCode)
            continue;
        const char* code = Languages::IsoCodeFor(streams[i].lcid);
        if (!code)
            code = Languages::PrimaryLanguageCode(streams[i].lcid);
        if (code && std::strcmp(code, preferredCode) == 0)
            sameLanguage = static_cast<int>(i);
    }
    return sameLanguage >= 0 ? sameLanguage : 0;
}

bool IsValidIndex(int index, const std::vector<StreamEntry>& streams)
{
    return index >= 0 && static_cast<std::size_t>(index) < streams.size();
}

} // namespace

bool MediaGraph::CollectStreamsFrom(IBaseFilter* filter, bool audio)
{
    ComPtr<IAMStreamSelect> select;
    filter->QueryInterface(IAMStreamSelect::Iid, reinterpret_cast<void**>(select.GetAddressOf()));
    if (audio) {
        // The Xcard path's chooser counts the audio streams alone and names them by number.
        ComPtr<IXcardAudioStreams> xcard;
        LONG count = 0;
        if (SUCCEEDED(filter->QueryInterface(IXcardAudioStreams::Iid, reinterpret_cast<void**>(xcard.GetAddressOf())))
            && SUCCEEDED(xcard->GetStreamCount(&count)) && count > 0) {
            xcardAudioSelect_ = xcard;
            for (LONG i = 0; i < count; ++i) {
                StreamEntry entry;
                entry.index = static_cast<int>(i);
                entry.name = NumberedName(static_cast<std::size_t>(i), L"Audio");
                audioStreams_.push_back(std::move(entry));
            }
            return true;
        }
        if (select) {
            AddSelectableStreams(select.Get(), true, &audioStreams_);
            if (!audioStreams_.empty())
                audioStreamSelect_ = select;
        }
        if (!audioStreams_.empty())
            return true;
    } else {
        if (select && !subtitleStreamSelect_) {
            AddSelectableStreams(select.Get(), false, &subtitleStreams_);
            if (!subtitleStreams_.empty())
                subtitleStreamSelect_ = select;
        }
        ComPtr<ISubtitleLanguages> control;
        if (SUCCEEDED(
                filter->QueryInterface(ISubtitleLanguages::Iid, reinterpret_cast<void**>(control.GetAddressOf())))) {
            subtitleControl_ = control;
            int count = 0;
            if (subtitleStreams_.empty() && SUCCEEDED(control->GetLanguageCount(&count))) {
                for (int i = 0; i < count; ++i) {
                    LPWSTR name = nullptr;
                    control->GetLanguageName(i, &name);
                    StreamEntry entry;
                    entry.index = i;
                    entry.name = NumberedName(static_cast<std::size_t>(i), name ? name : L"");
                    subtitleStreams_.push_back(std::move(entry));
                    CoTaskMemFree(name);
                }
            }
        }
        if (!subtitleStreams_.empty())
            return true;
    }
    // Depth first: each filter behind one of this filter's output pins, in pin order.
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(pins.GetAddressOf())))
        return false;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction = PINDIR_INPUT;
        ComPtr<IPin> peer;
        if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT
            || FAILED(pin->ConnectedTo(peer.GetAddressOf())))
            continue;
        PIN_INFO info{};
        if (FAILED(peer->QueryPinInfo(&info)) || !info.pFilter)
            continue;
        ComPtr<IBaseFilter> next;
        next.Attach(info.pFilter);
        if (CollectStreamsFrom(next.Get(), audio))
            return true;
    }
    return false;
}

void MediaGraph::CollectStreams()
{
    audioStreams_.clear();
    xcardAudioSelect_.Reset();
    audioStreamSelect_.Reset();
    subtitleStreams_.clear();
    subtitleStreamSelect_.Reset();
    subtitleControl_.Reset();
    if (!sourceFilter_)
        return;
    CollectStreamsFrom(sourceFilter_.Get(), true);
    CollectStreamsFrom(sourceFilter_.Get(), false);
}

int MediaGraph::PreferredAudioStream() const
{
    LCID preferred = 0;
    const char* code = Languages::PreferredAudio(&preferred);
    return PreferredStream(preferred, code, audioStreams_);
}

int MediaGraph::PreferredSubtitleStream() const
{
    LCID preferred = 0;
    const char* code = Languages::PreferredSubtitle(&preferred);
    return PreferredStream(preferred, code, subtitleStreams_);
}

HRESULT MediaGraph::ApplyAudioStream()
{
    if (!IsValidIndex(currentAudioStream_, audioStreams_))
        return S_OK;
    const int index = audioStreams_[static_cast<std::size_t>(currentAudioStream_)].index & 0xFF;
    if (xcardAudioSelect_)
        return xcardAudioSelect_->EnableStream(index);
    return audioStreamSelect_ ? audioStreamSelect_->Enable(index, AMSTREAMSELECTENABLE_ENABLE) : S_OK;
}

HRESULT MediaGraph::ApplySubtitleStream()
{
    const bool on = IsValidIndex(currentSubtitleStream_, subtitleStreams_);
    const int index = on ? subtitleStreams_[static_cast<std::size_t>(currentSubtitleStream_)].index & 0xFF : 0;
    if (subtitleStreamSelect_) {
        if (!on)
            return subtitleControl_ ? subtitleControl_->SetHidden(TRUE) : S_OK;
        HRESULT hr = subtitleStreamSelect_->Enable(index, AMSTREAMSELECTENABLE_ENABLE);
        if (subtitleControl_) {
            subtitleControl_->SetHidden(TRUE);
            hr = subtitleControl_->SetHidden(FALSE);
        }
        return hr;
    }
    if (!subtitleControl_)
        return S_OK;
    if (!on)
        return subtitleControl_->SetHidden(TRUE);
    subtitleControl_->SetHidden(TRUE);
    subtitleControl_->SetHidden(FALSE);
    return subtitleControl_->SelectLanguage(index);
}

void MediaGraph::NextAudioStream()
{
    if (audioStreams_.empty())
        return;
    const int previous = currentAudioStream_;
    if (++currentAudioStream_ >= static_cast<int>(audioStreams_.size()))
        currentAudioStream_ = 0;
    if (currentAudioStream_ != previous)
        ApplyAudioStream();
}

void MediaGraph::NextSubtitleStream()
{
    const int previous = currentSubtitleStream_;
    if (++currentSubtitleStream_ >= static_cast<int>(subtitleStreams_.size()))
        currentSubtitleStream_ = -1;
    if (currentSubtitleStream_ != previous)
        ApplySubtitleStream();
}

void MediaGraph::GetAudioStreamName(std::wstring* name) const
{
    if (IsValidIndex(currentAudioStream_, audioStreams_))
        *name = audioStreams_[static_cast<std::size_t>(currentAudioStream_)].name;
}

void MediaGraph::GetSubtitleStreamName(std::wstring* name) const
{
    if (subtitleStreams_.empty())
        return;
    *name = IsValidIndex(currentSubtitleStream_, subtitleStreams_)
        ? subtitleStreams_[static_cast<std::size_t>(currentSubtitleStream_)].name
        : L"$subtitleoff$";
}
