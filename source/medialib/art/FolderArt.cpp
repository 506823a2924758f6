#include "medialib/art/FolderArt.h"

bool FolderArt::FindForFile(std::wstring_view, int, std::wstring_view, const std::vector<std::wstring>*, bool,
                            std::wstring&)
{
    return false;
}

void FolderArt::ImportFolderPicture(const ScanFolderPatterns*, std::wstring_view, std::wstring_view, wchar_t,
                                    std::wstring_view)
{
}
