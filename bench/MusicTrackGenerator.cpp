#include "MusicTrackGenerator.h"

#include <cstdio>

namespace bench {

namespace {

constexpr int kTracksPerAlbum = 10;
constexpr int kAlbumsPerArtist = 12;
constexpr int kGenres = 20;

}

std::wstring Format(const wchar_t* format, int value)
{
    wchar_t text[64];
    std::swprintf(text, sizeof(text) / sizeof(text[0]), format, value);
    return text;
}

MusicTrack MakeMusicTrack(int index)
{
    const int albumNumber = index / kTracksPerAlbum;
    const int artistNumber = albumNumber / kAlbumsPerArtist;
    MusicTrack track;
    track.trackNumber = index % kTracksPerAlbum + 1;
    track.title = Format(L"Title %d", index);
    track.artist = Format(L"Artist %d", artistNumber);
    track.album = Format(L"Album %d", albumNumber % kAlbumsPerArtist);
    track.genre = Format(L"Genre %d", albumNumber % kGenres);
    track.date = Format(L"%d-01-01", 1960 + albumNumber % 60);
    const std::wstring folder = L"/music/" + track.artist + L"/" + track.album + L"/";
    track.path = folder + Format(L"%02d ", track.trackNumber) + track.title + L".mp3";
    track.albumArt = folder + L"folder.jpg";
    return track;
}

std::unique_ptr<MediaObject> MakeMusicTrackObject(const MusicTrack& track)
{
    auto object = MakeGeneratedObject(L"object.item.audioItem.musicTrack",
                                      {{L"dc:title", track.title},
                                       {L"upnp:artist", track.artist},
                                       {L"upnp:album", track.album},
                                       {L"upnp:genre", track.genre},
                                       {L"dc:date", track.date},
                                       {L"upnp:originalTrackNumber", std::to_wstring(track.trackNumber)}});
    auto res = MakeGeneratedElement(L"res", track.path);
    res->SetAttribute(L"protocolInfo", L"http-get:*:audio/mpeg:*");
    res->SetAttribute(L"size", std::to_wstring(4000000 + track.trackNumber * 1234));
    res->SetAttribute(L"duration", Format(L"0:03:%02d.000", track.trackNumber * 5));
    res->SetAttribute(L"bitrate", L"40000");
    res->SetAttribute(L"sampleFrequency", L"44100");
    res->SetAttribute(L"nrAudioChannels", L"2");
    object->AddElement(std::move(res));
    object->AddElement(MakeGeneratedElement(L"upnp:albumArtURI", track.albumArt));
    return object;
}

std::int64_t ImportStorageFolder(MediaStore& store, std::int64_t parentId, const std::wstring& title)
{
    const std::wstring text = L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                              L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                              L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\"><container>"
                              L"<dc:title>"
        + title
        + L"</dc:title><upnp:class>object.container.storageFolder</upnp:class>"
          L"</container></DIDL-Lite>";
    std::int64_t id = -1;
    return SUCCEEDED(store.ImportDidl(parentId, text.c_str(), nullptr, &id)) ? id : -1;
}

std::unique_ptr<MediaElement> MakeGeneratedElement(const std::wstring& name, const std::wstring& value)
{
    auto element = std::make_unique<MediaElement>();
    element->name.SetText(name);
    element->value.SetText(value);
    return element;
}

std::unique_ptr<MediaObject> MakeGeneratedObject(const std::wstring& className, const GeneratedTexts& texts)
{
    auto object = std::make_unique<MediaObject>();
    object->upnpClass.SetText(className);
    for (const auto& [name, value] : texts)
        object->AddElement(MakeGeneratedElement(name, value));
    return object;
}

bool ImportMusicTracks(MediaStore& store, std::int64_t container, int count, std::vector<std::int64_t>* ids)
{
    return ImportGeneratedObjects(
        store, container, count, [](int index) { return MakeMusicTrackObject(MakeMusicTrack(index)); }, ids);
}

bool ImportGeneratedObjects(MediaStore& store, std::int64_t container, int count,
                            const std::function<std::unique_ptr<MediaObject>(int)>& makeObject,
                            std::vector<std::int64_t>* ids)
{
    constexpr int kPerTransaction = 250;
    HRESULT hr = S_OK;
    for (int index = 0; index < count && SUCCEEDED(hr); ++index) {
        if (index % kPerTransaction == 0 && FAILED(hr = store.BeginTransaction()))
            return false;
        const std::unique_ptr<MediaObject> object = makeObject(index);
        std::int64_t id = -1;
        hr = store.ImportDidl(container, nullptr, object.get(), &id);
        if (SUCCEEDED(hr) && ids)
            ids->push_back(id);
        if (SUCCEEDED(hr) && (index % kPerTransaction == kPerTransaction - 1 || index == count - 1))
            hr = store.CommitTransaction();
    }
    if (FAILED(hr))
        store.RollbackTransaction();
    return SUCCEEDED(hr);
}

}
