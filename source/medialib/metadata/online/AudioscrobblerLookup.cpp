/*
 * Gets an artist's picture into the art folder, with the local checks first, so that the service
 * is asked only when no picture is stored.
 */
#include "medialib/metadata/online/AudioscrobblerLookup.h"

#include "common/TextEncoders.h"
#include "common/TraceLog.h"
#include "medialib/art/FolderArt.h"
#include "medialib/metadata/online/CoverDownload.h"
#include "medialib/metadata/online/LookupCache.h"
#include "medialib/metadata/online/OnlineServiceSettings.h"
#include "medialib/metadata/online/ServiceAnswer.h"
#include "medialib/metadata/online/XmlSelect.h"

#include <string>

namespace AudioscrobblerLookup {

void FindArtistPicture(std::wstring_view artFolder, std::wstring_view artist)
{
    const std::wstring base = OnlineServiceSettings::Read(OnlineServiceSettings::kArtistServiceUrl);
    // The base URL is tested first, so without a service the artist is not put to the lookup
    // cache.
    if (base.empty() || !LookupCache::Process().Admit(artist))
        return;
    std::wstring target;
    // On a miss, target holds the path where the download below is saved.
    if (FolderArt::FindForFile(artFolder, artMusicArtist, artist, nullptr, true, target))
        return;
    std::wstring encoded(artist);
    UrlEncode(encoded);
    GetTraceLog().Info2(L"Artist picture lookup at ", base.c_str());
    ComPtr<IXMLDOMDocument2> answer = FetchServiceAnswer(base + L"/1.0/artist/" + encoded + L"/similar.xml");
    std::wstring picture;
    if (answer && XmlSelectText(answer.Get(), L"/similarartists/@picture", picture))
        CoverArt::Download(picture, target);
}

} // namespace AudioscrobblerLookup
