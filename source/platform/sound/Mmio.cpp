/*
 * Reads files and memory blocks through one set of buffer pointers and walks RIFF chunks on top of
 * them. Opening yields an MmioFile, whose read position the read, seek and chunk functions share.
 * A seek outside the buffer only records the new offset; the disk is touched at the next read or
 * mmioAdvance. A caller may read the buffer directly after mmioGetInfo, but the other functions
 * see its progress only once mmioSetInfo or mmioAdvance hands pchNext back.
 */
#include "platform/sound/Mmio.h"

#include "platform/text/Utf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

// A file read through one buffer, or a memory block that is its own buffer. The read
// position is bufferOffset + (next - buffer).
struct MmioFile {
    std::FILE* file = nullptr; // null for a memory file
    // Stays empty for a memory file, so the destructor never frees the caller's block.
    std::vector<char> ownBuffer;
    char* buffer = nullptr;
    LONG bufferSize = 0;
    // File offset of buffer[0]; stays 0 for a memory file.
    LONG bufferOffset = 0;
    char* next = nullptr;
    // End of the valid bytes, which may lie before buffer + bufferSize after a short read.
    char* endRead = nullptr;
    LONG fileSize = 0;

    ~MmioFile()
    {
        if (file)
            std::fclose(file);
    }

    std::int64_t Position() const { return bufferOffset + (next - buffer); }

    // Reads the buffer from the position on; false on a read error.
    bool Fill(LONG position)
    {
        bufferOffset = position;
        // Emptied before any return, so a failed or end-of-file fill leaves no stale bytes and
        // Position() still equals position.
        next = endRead = buffer;
        if (!file || position >= fileSize)
            return true;
        // Needed on each fill, because SeekTo moves the logical position without moving the
        // stream.
        if (std::fseek(file, position, SEEK_SET) != 0)
            return false;
        const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(bufferSize), file);
        endRead = buffer + got;
        // A partial read counts as success; only a read that yields nothing is checked for an
        // error.
        return got > 0 || !std::ferror(file);
    }

    bool SeekTo(std::int64_t position)
    {
        // A memory file cannot go past its end, while a file opened by path can: reads there
        // return 0.
        if (position < 0 || position > LONG_MAX || (!file && position > fileSize))
            return false;
        // The end of the buffered bytes counts as inside, so a memory file can seek to its very
        // end. With bufferOffset 8192 and 100 bytes held, 8192 to 8292 only move next.
        if (position >= bufferOffset && position <= bufferOffset + (endRead - buffer)) {
            next = buffer + (position - bufferOffset);
            return true;
        }
        bufferOffset = static_cast<LONG>(position);
        next = endRead = buffer;
        return true;
    }

    // Reads up to size bytes; -1 on a read error.
    LONG Read(char* target, LONG size)
    {
        // Requests larger than the buffer take several fills: 10000 bytes from the start through
        // an 8192-byte buffer are copied as 8192 and then 1808. An error in a later fill returns
        // -1 although earlier bytes were already copied.
        LONG done = 0;
        while (done < size) {
            if (next == endRead) {
                if (!file)
                    break;
                if (!Fill(static_cast<LONG>(Position())))
                    return -1;
                if (next == endRead)
                    break;
            }
            const LONG part = static_cast<LONG>(std::min<std::int64_t>(endRead - next, size - done));
            std::memcpy(target + done, next, static_cast<std::size_t>(part));
            next += part;
            done += part;
        }
        return done;
    }

    // Accepts endRead itself, since a caller that consumed the whole buffer hands back that
    // pointer.
    bool Owns(const char* pointer) const { return pointer >= buffer && pointer <= endRead; }
};

namespace {

HMMIO OpenMemory(MMIOINFO* info)
{
    if (!info->pchBuffer || info->cchBuffer <= 0) {
        info->wErrorRet = MMSYSERR_INVALPARAM;
        return nullptr;
    }
    auto* file = new (std::nothrow) MmioFile;
    if (!file) {
        info->wErrorRet = MMIOERR_OUTOFMEMORY;
        return nullptr;
    }
    file->buffer = file->next = info->pchBuffer;
    file->bufferSize = file->fileSize = info->cchBuffer;
    // The whole block counts as already read, so Read stops at endRead without a fill.
    file->endRead = file->buffer + file->bufferSize;
    return file;
}

HMMIO OpenPath(const wchar_t* path, LONG bufferSize, UINT* error)
{
    std::FILE* stream = std::fopen(WideToUtf8(path).c_str(), "rb");
    if (!stream) {
        *error = errno == ENOENT ? MMIOERR_FILENOTFOUND : MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    long size = -1;
    if (std::fseek(stream, 0, SEEK_END) == 0)
        size = std::ftell(stream);
    if (size < 0 || size > LONG_MAX) {
        std::fclose(stream);
        *error = MMIOERR_CANNOTOPEN;
        return nullptr;
    }
    auto* file = new (std::nothrow) MmioFile;
    if (!file) {
        std::fclose(stream);
        *error = MMIOERR_OUTOFMEMORY;
        return nullptr;
    }
    file->file = stream;
    file->fileSize = static_cast<LONG>(size);
    try {
        file->ownBuffer.resize(static_cast<std::size_t>(bufferSize));
    } catch (const std::bad_alloc&) {
        // The destructor closes the stream, which the object owns by now; closing it here as well
        // would close it twice.
        delete file;
        *error = MMIOERR_OUTOFMEMORY;
        return nullptr;
    }
    // next equals endRead, so the first read triggers a fill.
    file->buffer = file->next = file->endRead = file->ownBuffer.data();
    file->bufferSize = bufferSize;
    return file;
}

bool ReadFourCC(HMMIO file, FOURCC* code)
{
    return file->Read(reinterpret_cast<char*>(code), 4) == 4;
}

bool ChunkMatches(const MMCKINFO& found, const MMCKINFO& wanted, UINT flags)
{
    if (flags & MMIO_FINDCHUNK)
        return found.ckid == wanted.ckid;
    if (flags & MMIO_FINDRIFF)
        return found.ckid == FOURCC_RIFF && found.fccType == wanted.fccType;
    if (flags & MMIO_FINDLIST)
        return found.ckid == FOURCC_LIST && found.fccType == wanted.fccType;
    // Without a search flag the first chunk found is accepted.
    return true;
}

} // namespace

HMMIO mmioOpenW(const wchar_t* path, MMIOINFO* info, DWORD flags)
{
    UINT error = MMSYSERR_NOERROR;
    HMMIO file = nullptr;
    if ((flags & 0x3) != MMIO_READ)
        error = MMSYSERR_INVALPARAM;
    else if (info && info->fccIOProc == FOURCC_MEM)
        return OpenMemory(info);
    else if (!path)
        error = MMSYSERR_INVALPARAM;
    else
        file = OpenPath(path, info && info->cchBuffer > 0 ? info->cchBuffer : MMIO_DEFAULTBUFFER, &error);
    if (info)
        info->wErrorRet = error;
    return file;
}

MMRESULT mmioClose(HMMIO file, UINT)
{
    if (!file)
        return MMSYSERR_INVALPARAM;
    delete file;
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO file, HPSTR buffer, LONG size)
{
    if (!file || size < 0 || (!buffer && size > 0))
        return -1;
    return file->Read(buffer, size);
}

LONG mmioSeek(HMMIO file, LONG offset, int origin)
{
    if (!file)
        return -1;
    std::int64_t base = 0;
    if (origin == SEEK_CUR)
        base = file->Position();
    else if (origin == SEEK_END)
        base = file->fileSize;
    else if (origin != SEEK_SET)
        return -1;
    // Added in 64 bits so that base plus offset cannot wrap. In a 100-byte file, SEEK_END with -8
    // gives 92.
    const std::int64_t position = base + offset;
    return file->SeekTo(position) ? static_cast<LONG>(position) : -1;
}

MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags)
{
    if (!file || !chunk)
        return MMSYSERR_INVALPARAM;
    // The parent's cksize counts from dwDataOffset, form type included: a RIFF chunk at 0 with
    // cksize 36 has its data at 8 and ends at 44.
    const std::int64_t end = parent ? std::int64_t{parent->dwDataOffset} + parent->cksize : INT64_MAX;
    for (;;) {
        const std::int64_t start = file->Position();
        // A header needs 8 bytes: with an end of 44, one at 36 is still read and one at 37 is not.
        if (start + 8 > end)
            return MMIOERR_CHUNKNOTFOUND;
        MMCKINFO found{};
        if (!ReadFourCC(file, &found.ckid) || file->Read(reinterpret_cast<char*>(&found.cksize), 4) != 4)
            return MMIOERR_CHUNKNOTFOUND;
        // For RIFF and LIST this is the offset of the form type, although the position ends up 4
        // bytes further on.
        found.dwDataOffset = static_cast<DWORD>(start + 8);
        if ((found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST) && !ReadFourCC(file, &found.fccType))
            return MMIOERR_CHUNKNOTFOUND;
        if (ChunkMatches(found, *chunk, flags)) {
            *chunk = found;
            return MMSYSERR_NOERROR;
        }
        // Skips the whole chunk, nested ones included, plus the pad byte of an odd size: data at
        // 20 with size 5 leads to 26. A failed search leaves chunk unchanged but not the position.
        const std::int64_t after = std::int64_t{found.dwDataOffset} + found.cksize + (found.cksize & 1);
        if (!file->SeekTo(after))
            return MMIOERR_CHUNKNOTFOUND;
    }
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT)
{
    if (!file || !chunk)
        return MMSYSERR_INVALPARAM;
    const std::int64_t after = std::int64_t{chunk->dwDataOffset} + chunk->cksize + (chunk->cksize & 1);
    return file->SeekTo(after) ? MMSYSERR_NOERROR : MMIOERR_CANNOTSEEK;
}

MMRESULT mmioGetInfo(HMMIO file, MMIOINFO* info, UINT)
{
    if (!file || !info)
        return MMSYSERR_INVALPARAM;
    *info = MMIOINFO{};
    info->dwFlags = MMIO_READ | (file->file ? MMIO_ALLOCBUF : 0);
    info->fccIOProc = file->file ? mmioFOURCC('D', 'O', 'S', ' ') : FOURCC_MEM;
    info->cchBuffer = file->bufferSize;
    info->pchBuffer = file->buffer;
    info->pchNext = file->next;
    info->pchEndRead = file->endRead;
    // Equal to pchBuffer, as nothing is ever written.
    info->pchEndWrite = file->buffer;
    info->lBufOffset = file->bufferOffset;
    info->lDiskOffset = static_cast<LONG>(file->bufferOffset + (file->endRead - file->buffer));
    info->hmmio = file;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO file, const MMIOINFO* info, UINT)
{
    if (!file || !info || !file->Owns(info->pchNext))
        return MMSYSERR_INVALPARAM;
    // Only pchNext is taken over; changes to the other fields have no effect.
    file->next = info->pchNext;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioAdvance(HMMIO file, MMIOINFO* info, UINT flags)
{
    if (!file || !info || flags != MMIO_READ || !file->Owns(info->pchNext))
        return MMSYSERR_INVALPARAM;
    // Must precede the fill, which starts at Position(): with pchNext 8000 bytes into a buffer at
    // offset 0, the refill begins at 8000 and rereads the unconsumed rest.
    file->next = info->pchNext;
    // A memory file holds all of itself already: at its end the buffer stays empty.
    if (file->file && !file->Fill(static_cast<LONG>(file->Position())))
        return MMIOERR_CANNOTREAD;
    return mmioGetInfo(file, info, 0);
}
