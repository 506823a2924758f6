#pragma once
// The settings of the online album, movie and artist-picture services, read per user
// first at every call. The base URLs are "scheme://host[:port]" without a path; an
// empty base URL (the default) means the service is not configured and no request is
// made. The subscription id and associate tag are keys: they never reach the log.
#include <string>

namespace OnlineServiceSettings {

// Base URL of the album and movie service; "/onca/xml" is appended.
inline constexpr wchar_t kAlbumServiceUrl[] = L"AlbumServiceUrl";
inline constexpr wchar_t kAlbumServiceSubscriptionId[] = L"AlbumServiceSubscriptionId";
inline constexpr wchar_t kAlbumServiceAssociateTag[] = L"AlbumServiceAssociateTag";
// Base URL of the artist-picture service; "/1.0/artist/<artist>/similar.xml" is appended.
inline constexpr wchar_t kArtistServiceUrl[] = L"ArtistServiceUrl";

inline constexpr wchar_t kDefaultSubscriptionId[] = L"1QXW4TKJ8HMD3LVS5EAF";
inline constexpr wchar_t kDefaultAssociateTag[] = L"sxzpbqfua46-61";

// The value of the setting, or the default when it is not set.
std::wstring Read(const wchar_t* name, const wchar_t* defaultValue = L"");

} // namespace OnlineServiceSettings
