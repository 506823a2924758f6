#pragma once
// Where the photo-sharing service is reached and the application's registration with it,
// as machine settings read at every use. Base URLs are "scheme://host[:port]" and carry
// their scheme (https by default, so the user's token and signed calls never travel in
// clear); the fixed paths are appended. The API key and shared secret are empty by
// default and never reach the log. An empty login redirect base means the login URL is
// handed out directly.
#include <string>

namespace PhotoServiceSettings {

inline constexpr wchar_t kRestBaseUrl[] = L"FlickrRestBaseUrl";
inline constexpr wchar_t kLoginBaseUrl[] = L"FlickrLoginBaseUrl";
inline constexpr wchar_t kUploadBaseUrl[] = L"FlickrUploadBaseUrl";
inline constexpr wchar_t kLoginRedirectBaseUrl[] = L"FlickrLoginRedirectBaseUrl";
inline constexpr wchar_t kApiKey[] = L"FlickrApiKey";
inline constexpr wchar_t kSharedSecret[] = L"FlickrSharedSecret";

inline constexpr wchar_t kDefaultRestBaseUrl[] = L"https://api.flickr.com";
inline constexpr wchar_t kDefaultLoginBaseUrl[] = L"https://www.flickr.com";
inline constexpr wchar_t kDefaultUploadBaseUrl[] = L"https://up.flickr.com";

inline constexpr char kRestPath[] = "/services/rest/?";
inline constexpr char kLoginPath[] = "/services/auth/?";
inline constexpr char kUploadPath[] = "/services/upload/";
inline constexpr char kLoginRedirectPath[] = "/service/redir.asp?urlid=flickrlogin&url=";

// The setting as UTF-8, or the default when it is not set.
std::string Read(const wchar_t* name, const wchar_t* defaultValue = L"");

}
