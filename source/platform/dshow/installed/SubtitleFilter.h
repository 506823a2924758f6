#pragma once
// The subtitle filter ("In" and "Out", 32-bit RGB bottom-up pictures changed in place):
// it reads a side-car subtitle file (SubRip, ASS/SSA, MicroDVD), asks its time source
// for the playback time at each picture and draws the text due then into it. Without
// a time source (inside a playback graph) the time is the picture's own place in the
// media; without a loaded file pictures pass unchanged.
#include <string>
#include <vector>

#include "platform/dshow/core/TransformFilter.h"
#include "platform/dshow/installed/SubtitleCues.h"
#include "platform/dshow/installed/SubtitleInterfaces.h"

class SubtitleFilter : public WithInterfaces<CTransInPlaceFilter, ISubtitleSource, ISubtitleLanguages> {
public:
    static constexpr CLSID Clsid = MakeGuid("93A22E7A-5091-45EF-BA61-6DA26156A5D0");

    SubtitleFilter();

    // The file's cues as the one language; the read's failure leaves no language.
    HRESULT LoadSubtitleFile(BSTR path) override;
    HRESULT SetTimeSource(ISubtitleTimeSource* source) override;
    HRESULT Operation01() override { return E_NOTIMPL; }
    HRESULT Operation03() override { return E_NOTIMPL; }
    HRESULT Operation04() override { return E_NOTIMPL; }
    HRESULT Operation05() override { return E_NOTIMPL; }
    HRESULT Operation06() override { return E_NOTIMPL; }
    HRESULT Operation07() override { return E_NOTIMPL; }
    HRESULT Operation08() override { return E_NOTIMPL; }
    HRESULT Operation09() override { return E_NOTIMPL; }
    HRESULT Operation10() override { return E_NOTIMPL; }
    HRESULT Operation11() override { return E_NOTIMPL; }
    HRESULT Operation12() override { return E_NOTIMPL; }
    HRESULT Operation13() override { return E_NOTIMPL; }
    HRESULT Operation14() override { return E_NOTIMPL; }
    HRESULT Operation15() override { return E_NOTIMPL; }
    HRESULT Operation16() override { return E_NOTIMPL; }
    HRESULT Operation17() override { return E_NOTIMPL; }
    HRESULT Operation18() override { return E_NOTIMPL; }
    HRESULT Operation19() override { return E_NOTIMPL; }
    HRESULT Operation20() override { return E_NOTIMPL; }
    HRESULT Operation21() override { return E_NOTIMPL; }
    HRESULT Operation22() override { return E_NOTIMPL; }
    HRESULT Operation23() override { return E_NOTIMPL; }
    HRESULT Operation24() override { return E_NOTIMPL; }
    HRESULT Operation25() override { return E_NOTIMPL; }
    HRESULT Operation26() override { return E_NOTIMPL; }
    HRESULT Operation27() override { return E_NOTIMPL; }
    HRESULT Operation28() override { return E_NOTIMPL; }
    HRESULT Operation29() override { return E_NOTIMPL; }
    HRESULT Operation30() override { return E_NOTIMPL; }
    HRESULT Operation31() override { return E_NOTIMPL; }
    HRESULT Operation32() override { return E_NOTIMPL; }
    HRESULT Operation33() override { return E_NOTIMPL; }
    HRESULT Operation34() override { return E_NOTIMPL; }
    HRESULT Operation35() override { return E_NOTIMPL; }
    HRESULT Operation36() override { return E_NOTIMPL; }
    HRESULT Operation37() override { return E_NOTIMPL; }
    HRESULT Operation38() override { return E_NOTIMPL; }
    HRESULT Operation39() override { return E_NOTIMPL; }
    HRESULT Operation40() override { return E_NOTIMPL; }
    HRESULT Operation41() override { return E_NOTIMPL; }

    HRESULT SetHidden(BOOL hidden) override;
    HRESULT GetHidden(BOOL* hidden) override;
    HRESULT GetLanguageCount(int* count) override;
    // The file's name; E_INVALIDARG for another index.
    HRESULT GetLanguageName(int index, LPWSTR* name) override;
    // E_INVALIDARG for an index that is no language.
    HRESULT SelectLanguage(int index) override;

    // FORMAT_VideoInfo or FORMAT_VideoInfo2 (else E_INVALIDARG) RGB32 video of 32 bits,
    // bottom-up (else E_FAIL).
    HRESULT CheckInputType(const CMediaType* type) override;
    HRESULT Transform(IMediaSample* sample) override;

private:
    LONGLONG MediaTimeOf(IMediaSample* sample);
    // Guards the fields below; the time source is called outside it.
    CriticalSection textLock_;
    std::vector<SubtitleCue> cues_;
    std::wstring languageName_;
    bool loaded_ = false;
    bool hidden_ = false;
    ComPtr<ISubtitleTimeSource> timeSource_;
};

// The share of the picture's height every subtitle filter of the process keeps free
// below its text (bars the interface shows over the film), 0 until set: one film plays
// at a time. The store answers whether the share changed.
bool StoreSubtitleClearance(float share);
float CurrentSubtitleClearance();

// Enters the filter in the process's class table (the graph layer's registration does).
HRESULT RegisterSubtitleFilter();
