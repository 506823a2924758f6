/*
 * Sends CD database commands by HTTP POST and turns the answers into matches or a record.
 * CddbQuery and CddbRead have their command text built first, give up without a request when it is
 * empty, and share CddbHttpPost, which looks up the server address anew on each call.
 */
#include "Lumaro/player/cd/CddbLookup.h"

#include "common/Settings.h"
#include "common/http/HttpClient.h"
#include "platform/com/ComPtr.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryKey.h"

#include <cstring>
#include <vector>

namespace {

constexpr int kCddbQueryAnswerBytes = 2048;
// The setting holds at most 520 bytes of UTF-16 text on the system it comes from.
constexpr DWORD kCddbUrlCharacters = 260;

// The per-user "FreeDBUrl", or the default when it is missing or empty.
std::wstring CddbServerUrl()
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Settings::ProductKey, 0, KEY_QUERY_VALUE, key.Put()) == ERROR_SUCCESS) {
        wchar_t url[kCddbUrlCharacters + 1] = {};
        // One character less than the array holds, so the zeroed last element ends the text even
        // when the stored value has no terminator. A longer value makes the query fail, and the
        // default is used.
        DWORD size = kCddbUrlCharacters * sizeof(wchar_t);
        DWORD type = REG_NONE;
        if (RegQueryValueExW(key.Get(), kFreeDbUrlSetting, nullptr, &type, reinterpret_cast<BYTE*>(url), &size)
                == ERROR_SUCCESS
            && type == REG_SZ && url[0] != L'\0')
            return url;
    }
    return kDefaultFreeDbUrl;
}

} // namespace

HRESULT CddbHttpPost(const char* command, char* response, DWORD maxBytes, DWORD* length)
{
    *length = 0;
    ComPtr<IStream> upload;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, upload.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = upload->Write(command, static_cast<ULONG>(std::strlen(command)), nullptr);
    if (SUCCEEDED(hr)) {
        // Writing left the stream at the end of the command; go back so that the upload starts at
        // its first byte.
        LARGE_INTEGER start{};
        hr = upload->Seek(start, STREAM_SEEK_SET, nullptr);
    }
    ComPtr<IStream> answer;
    if (SUCCEEDED(hr))
        hr = HttpPostToStream(CddbServerUrl().c_str(), L"Content-Type: application/x-www-form-urlencoded", upload.Get(),
                              nullptr, nullptr, answer.GetAddressOf(), nullptr);
    // One read may bring less than asked for, so go on until nothing comes or the buffer is full.
    // A longer body is cut without an error.
    while (SUCCEEDED(hr) && *length < maxBytes) {
        ULONG read = 0;
        hr = answer->Read(response + *length, maxBytes - *length, &read);
        if (read == 0)
            break;
        *length += read;
    }
    return SUCCEEDED(hr) ? S_OK : hr;
}

int CddbQuery(const CddbDiscToc& toc, CddbMatch* matches, int* count)
{
    const std::string command = CddbQueryCommand(toc);
    if (command.empty()) {
        *count = 0;
        return kCddbFailed;
    }
    char answer[kCddbQueryAnswerBytes];
    DWORD length = 0;
    // One byte is held back for the terminator: at most 2047 of the 2048 are filled.
    if (FAILED(CddbHttpPost(command.c_str(), answer, kCddbQueryAnswerBytes - 1, &length)) || length == 0) {
        *count = 0;
        return kCddbFailed;
    }
    answer[length] = '\0';
    CddbParseQueryResponse(answer, matches, count);
    return kCddbDone;
}

int CddbRead(const CddbMatch& match, char* buffer, int size)
{
    const std::string command = CddbReadCommand(match);
    if (command.empty() || size < 1)
        return kCddbFailed;
    // As large as the caller's buffer, so the record, which is shorter than the whole answer, fits
    // there with its terminator.
    std::vector<char> answer(static_cast<std::size_t>(size));
    DWORD length = 0;
    if (FAILED(CddbHttpPost(command.c_str(), answer.data(), static_cast<DWORD>(size - 1), &length)))
        return kCddbFailed;
    answer[length] = '\0';
    if (std::strncmp(answer.data(), "210", 3) != 0)
        return kCddbFailed;
    const char* lineFeed = std::strchr(answer.data(), '\n');
    if (lineFeed == nullptr)
        return kCddbFailed;
    const char* record = lineFeed + 1;
    std::size_t recordLength = std::strlen(record);
    // The closing ".", CR, LF: cut at the first "." of the last three characters.
    const std::size_t from = recordLength >= 3 ? recordLength - 3 : 0;
    // A record ending in "EXTT1=", CR, LF, ".", CR, LF keeps everything up to the first LF;
    // without a "." there it is kept whole.
    if (const char* dot = std::strchr(record + from, '.'))
        recordLength = static_cast<std::size_t>(dot - record);
    std::memcpy(buffer, record, recordLength);
    buffer[recordLength] = '\0';
    return kCddbDone;
}
