#include "LumaroMediaScan/SessionScript.h"

#include "common/TraceLog.h"
#include "platform/text/Utf.h"

#include <fstream>
#include <iterator>

std::wstring SessionScript::ReadText(const std::wstring& path)
{
    std::ifstream file(WideToUtf8(path), std::ios::binary);
    if (!file) {
        GetTraceLog().Info2(L"Failed to open ", path.c_str());
        return {};
    }
    std::wstring text =
        Utf8ToWide(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    if (!text.ends_with(L'\n'))
        text += L'\n';
    return text;
}

HRESULT SessionScript::OpenDatabase(const std::wstring&)
{
    return S_OK;
}

HRESULT SessionScript::Load(const std::wstring&, const std::wstring&)
{
    loaded_ = false;
    return E_NOTIMPL;
}

void SessionScript::Close()
{
    loaded_ = false;
}
