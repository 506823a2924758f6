#include "Lumaro/ui/pages/SoundResource.h"

#include "Lumaro/ui/OsdEngine.h"

#include <cwctype>

namespace {

bool HasPrefixNoCase(const std::wstring& text, std::wstring_view lowerPrefix)
{
    if (text.size() < lowerPrefix.size())
        return false;
    for (std::size_t i = 0; i < lowerPrefix.size(); ++i) {
        if (static_cast<wchar_t>(std::towlower(text[i])) != lowerPrefix[i])
            return false;
    }
    return true;
}

} // namespace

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
    if (HasPrefixNoCase(name, L"http:") || HasPrefixNoCase(name, L"https:")) {
        // A trusted host's sound is fetched through the page's downloader; without one
        // (a page of the skin) nothing is fetched.
        if (!context.engine || !context.engine->IsTrustedHost(name.c_str()) || !context.downloader)
            return S_OK;
        return E_NOTIMPL;
    }
    return sound.LoadWaveFile(name);
}
