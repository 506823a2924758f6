/*
 * Picks one line out of a source stream by counting line feeds, gathering its raw bytes across
 * buffer reads and converting them only at the end, so a UTF-8 character split between two reads
 * stays whole.
 */
#include "Lumaro/ui/pages/PageSourceErrors.h"

#include "platform/text/Utf.h"

std::wstring LineOfStream(IStream* stream, LONG line)
{
    if (!stream || line < 1 || FAILED(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr)))
        return {};
    std::string text;
    LONG current = 1;
    char buffer[4096];
    ULONG read = 0;
    while (current <= line && SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0) {
        for (ULONG index = 0; index < read && current <= line; ++index) {
            if (buffer[index] == '\n')
                ++current;
            else if (current == line)
                text += buffer[index];
        }
    }
    if (!text.empty() && text.back() == '\r')
        text.pop_back();
    return Utf8ToWide(text);
}
