#pragma once
// One interface sound of the engine's sound table: its name (a wave file, or an
// "http:"/"https:" address fetched only from a trusted host) and its samples once
// loaded.
#include "Lumaro/ui/sound/WaveSound.h"

#include <string>

class OsdEngine;
class PageDownloader;

// What a load needs: the engine (the trusted-host test) and the page's downloader,
// which may be absent.
struct SoundLoadContext {
    OsdEngine* engine = nullptr;
    PageDownloader* downloader = nullptr;
};

struct SoundResource {
    // E_FAIL for an empty name; S_OK at once when already marked loaded (the mark is
    // set before reading, so a failed read is not retried); an untrusted or
    // undownloadable address loads nothing and succeeds; E_ABORT when the download was
    // stopped by its job; otherwise the wave's result (read from the download for an
    // address).
    HRESULT Load(const SoundLoadContext& context);

    std::wstring name;
    bool loaded = false;
    WaveSound sound;
};
