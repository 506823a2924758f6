/*
 * Each lookup returns without touching its arguments, and the cover download answers false, so a
 * caller sees nothing stored.
 */
#include "medialib/metadata/OnlineLookups.h"

void AmazonLookup::FindMusicAlbum(MediaInfo*, bool)
{
}

void AmazonLookup::FindMovie(MediaInfo*, bool)
{
}

void AudioscrobblerLookup::FindArtistPicture(std::wstring_view, std::wstring_view)
{
}

bool CoverArt::Download(std::wstring_view, std::wstring_view)
{
    return false;
}
