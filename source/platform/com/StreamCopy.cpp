/*
 * Copies up to a given number of bytes through a stack buffer, stopping early at the end of the
 * source or at a failure, and reports both totals either way.
 */
#include "platform/com/StreamCopy.h"

#include <algorithm>

HRESULT CopyStreamRange(ISequentialStream* source, ISequentialStream* target, ULARGE_INTEGER size, ULARGE_INTEGER* read,
                        ULARGE_INTEGER* written)
{
    if (!target)
        return STG_E_INVALIDPOINTER;
    constexpr ULONG ChunkSize = 64 * 1024;
    BYTE chunk[ChunkSize];
    ULONGLONG totalRead = 0;
    ULONGLONG totalWritten = 0;
    HRESULT hr = S_OK;
    while (totalRead < size.QuadPart) {
        auto wanted = static_cast<ULONG>(std::min<ULONGLONG>(ChunkSize, size.QuadPart - totalRead));
        ULONG got = 0;
        hr = source->Read(chunk, wanted, &got);
        if (FAILED(hr) || got == 0)
            break;
        totalRead += got;
        ULONG put = 0;
        hr = target->Write(chunk, got, &put);
        // Added before the failure test, so the total includes what a failing write did accept.
        totalWritten += put;
        if (FAILED(hr))
            break;
        if (put < got) {
            hr = STG_E_MEDIUMFULL;
            break;
        }
        // A short read is taken as the end of the source.
        if (got < wanted)
            break;
    }
    if (read)
        read->QuadPart = totalRead;
    if (written)
        written->QuadPart = totalWritten;
    return FAILED(hr) ? hr : S_OK;
}
