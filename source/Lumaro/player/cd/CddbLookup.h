#pragma once
// The CD database lookup over HTTP: a "query" with an audio CD's disc id and track
// offsets, and a "read" of one match's xmcd record. Both are POSTs to the server named by
// the per-user setting "FreeDBUrl" (a public CDDB-protocol server by default). Results
// follow the CD access convention: 1 when the server answered, 4 otherwise.
#include "Lumaro/player/cd/CddbProtocol.h"
#include "platform/com/HResult.h"

inline constexpr wchar_t kFreeDbUrlSetting[] = L"FreeDBUrl";
inline constexpr wchar_t kDefaultFreeDbUrl[] = L"http://gnudb.gnudb.org/~cddb/cddb.cgi";

inline constexpr int kCddbDone = 1;
inline constexpr int kCddbFailed = 4;

// POSTs the command text and reads at most maxBytes of the answer's body into response
// (not terminated); *length gets the bytes read. The HTTP client's result.
HRESULT CddbHttpPost(const char* command, char* response, DWORD maxBytes, DWORD* length);

// The matches for the disc: *count is the capacity on the way in and the number found
// on the way out. 4 when the request failed or the answer was empty.
int CddbQuery(const CddbDiscToc& toc, CddbMatch* matches, int* count);

// The xmcd record of the match into buffer (size bytes, NUL-terminated), without the
// status line and the closing ".". 4 on failure, and for a match whose category or disc
// id is not acceptable.
int CddbRead(const CddbMatch& match, char* buffer, int size);
