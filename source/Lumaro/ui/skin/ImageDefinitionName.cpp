#include "Lumaro/ui/skin/ImageDefinitionName.h"

#include "Lumaro/ui/skin/Theme.h"

bool ResolveImageDefinitionName(Theme* theme, const wchar_t* name, std::wstring& path)
{
    if (!theme || !name || !*name || name[0] == L'/' || name[1] == L':')
        return false;
    ImageDefinition* definition = nullptr;
    if (theme->GetImageDef(nullptr, name, false, &definition) != S_OK || !definition)
        return false;
    path = definition->imagePath ? definition->imagePath : L"";
    return true;
}
