/*
 * Answers the scan's picture and side-car questions with fixed results: no art found, nothing
 * read, nothing attached.
 */
#include "LumaroMediaScan/ScanSession.h"

bool ScanSession::FindAlbumArt(const std::wstring&, ScanFolderRecord*)
{
    return false;
}

void ScanSession::ReadMmdFile(const std::wstring&, SideCarValues*, MediaInfo*)
{}

int ScanSession::GetImagesFolderKind(const std::wstring&)
{
    return -1;
}

void ScanSession::AttachContainerImage(int, const std::wstring&)
{}
