#include "Lumaro/ui/pages/SoundResource.h"

#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/pages/PageDownloader.h"
#include "common/UrlScheme.h"
#include "platform/com/ComPtr.h"

void SoundResourceDeleter::operator()(SoundResource* sound) const
{
    delete sound;
}

HRESULT SoundResource::Load(const SoundLoadContext& context)
{
    if (name.empty())
        return E_FAIL;
    if (loaded)
        return S_OK;
    loaded = true;
    if (HasHttpScheme(name)) {
        // A trusted host's sound is fetched through the page's downloader; without one
        // (a page of the skin) nothing is fetched.
        if (!context.engine || !context.engine->IsTrustedHost(name.c_str()) || !context.downloader)
            return S_OK;
        ComPtr<IStream> stream;
        const HRESULT hr = context.downloader->Request(name.c_str(), false, &stream);
        if (hr == E_ABORT)
            return E_ABORT;
        if (FAILED(hr) || !stream)
            return S_OK;
        return sound.LoadWaveStream(stream.Get());
    }
    return sound.LoadWaveFile(name);
}
