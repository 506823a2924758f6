#pragma once
// The faces of the subtitle filter: the file and time-source face, whose operations
// keep the slots the system calls them by (the second loads a file, the forty-second
// registers the time source; the numbered ones are not used and answer E_NOTIMPL), the
// language face, and the time source that the filter's user implements.
#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"
#include "platform/dshow/core/Types.h"

struct ISubtitleTimeSource : IUnknown {
    static constexpr GUID Iid = MakeGuid("FE6EC6A0-21CA-4970-9EF0-B296F7F38AF0");
    virtual HRESULT SetTime(LONGLONG time) = 0;
    // The playback position in 100-ns units.
    virtual HRESULT GetTime(LONGLONG* time) = 0;
};

struct ISubtitleSource : IUnknown {
    static constexpr GUID Iid = MakeGuid("AB52FC9C-2415-4DCA-BC1C-8DCC2EAE8150");
    virtual HRESULT Operation01() = 0;
    // Reads the subtitle file; the languages it holds replace those loaded before.
    virtual HRESULT LoadSubtitleFile(BSTR path) = 0;
    virtual HRESULT Operation03() = 0;
    virtual HRESULT Operation04() = 0;
    virtual HRESULT Operation05() = 0;
    virtual HRESULT Operation06() = 0;
    virtual HRESULT Operation07() = 0;
    virtual HRESULT Operation08() = 0;
    virtual HRESULT Operation09() = 0;
    virtual HRESULT Operation10() = 0;
    virtual HRESULT Operation11() = 0;
    virtual HRESULT Operation12() = 0;
    virtual HRESULT Operation13() = 0;
    virtual HRESULT Operation14() = 0;
    virtual HRESULT Operation15() = 0;
    virtual HRESULT Operation16() = 0;
    virtual HRESULT Operation17() = 0;
    virtual HRESULT Operation18() = 0;
    virtual HRESULT Operation19() = 0;
    virtual HRESULT Operation20() = 0;
    virtual HRESULT Operation21() = 0;
    virtual HRESULT Operation22() = 0;
    virtual HRESULT Operation23() = 0;
    virtual HRESULT Operation24() = 0;
    virtual HRESULT Operation25() = 0;
    virtual HRESULT Operation26() = 0;
    virtual HRESULT Operation27() = 0;
    virtual HRESULT Operation28() = 0;
    virtual HRESULT Operation29() = 0;
    virtual HRESULT Operation30() = 0;
    virtual HRESULT Operation31() = 0;
    virtual HRESULT Operation32() = 0;
    virtual HRESULT Operation33() = 0;
    virtual HRESULT Operation34() = 0;
    virtual HRESULT Operation35() = 0;
    virtual HRESULT Operation36() = 0;
    virtual HRESULT Operation37() = 0;
    virtual HRESULT Operation38() = 0;
    virtual HRESULT Operation39() = 0;
    virtual HRESULT Operation40() = 0;
    virtual HRESULT Operation41() = 0;
    // The source of the playback time the text is chosen by; null unregisters it.
    virtual HRESULT SetTimeSource(ISubtitleTimeSource* source) = 0;
};

struct ISubtitleLanguages : IUnknown {
    static constexpr GUID Iid = MakeGuid("EBE1FB08-3957-47CA-AF13-5827E5442E56");
    virtual HRESULT SetHidden(BOOL hidden) = 0;
    virtual HRESULT GetHidden(BOOL* hidden) = 0;
    virtual HRESULT GetLanguageCount(int* count) = 0;
    // A CoTaskMem copy of the language's name.
    virtual HRESULT GetLanguageName(int index, LPWSTR* name) = 0;
    virtual HRESULT SelectLanguage(int index) = 0;
};
