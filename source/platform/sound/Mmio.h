#pragma once
// The buffered multimedia file functions for reading RIFF files: a file opened by path
// or a block of memory (the "MEM " procedure), chunks entered and left, and direct
// access to the I/O buffer. Files are opened for reading only.
#include "platform/com/HResult.h"

#include <cstdio>

using FOURCC = DWORD;
using MMRESULT = UINT;
using HPSTR = char*;

struct MmioFile;
using HMMIO = MmioFile*;

constexpr FOURCC mmioFOURCC(char c0, char c1, char c2, char c3)
{
    return static_cast<FOURCC>(static_cast<BYTE>(c0)) | (static_cast<FOURCC>(static_cast<BYTE>(c1)) << 8)
        | (static_cast<FOURCC>(static_cast<BYTE>(c2)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(c3)) << 24);
}

constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');
constexpr FOURCC FOURCC_MEM = mmioFOURCC('M', 'E', 'M', ' ');

constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
constexpr DWORD MMIO_FINDCHUNK = 0x0010;
constexpr DWORD MMIO_FINDRIFF = 0x0020;
constexpr DWORD MMIO_FINDLIST = 0x0040;
constexpr DWORD MMIO_DIRTY = 0x10000000;
constexpr LONG MMIO_DEFAULTBUFFER = 8192;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMIOERR_FILENOTFOUND = 257;
constexpr MMRESULT MMIOERR_OUTOFMEMORY = 258;
constexpr MMRESULT MMIOERR_CANNOTOPEN = 259;
constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;

struct MMIOINFO {
    DWORD dwFlags;
    FOURCC fccIOProc; // FOURCC_MEM opens the memory block pchBuffer of cchBuffer bytes
    void* pIOProc;
    UINT wErrorRet; // why mmioOpenW failed
    void* htask;
    LONG cchBuffer;
    HPSTR pchBuffer;
    HPSTR pchNext; // the next byte to read
    HPSTR pchEndRead; // the end of what the buffer holds
    HPSTR pchEndWrite;
    LONG lBufOffset; // file offset of the buffer's first byte
    LONG lDiskOffset;
    DWORD adwInfo[3];
    DWORD dwReserved1;
    DWORD dwReserved2;
    HMMIO hmmio;
};

struct MMCKINFO {
    FOURCC ckid;
    DWORD cksize;
    FOURCC fccType; // form type of "RIFF" and "LIST" chunks
    DWORD dwDataOffset; // file offset of the chunk's data
    DWORD dwFlags;
};

// Opens the file read-only with a buffer of its own (MMIO_ALLOCBUF; cchBuffer of info,
// when given and non-zero, sets its size), or the memory block that info names with
// FOURCC_MEM, which stays the caller's. Null on failure, with the reason in
// info->wErrorRet.
HMMIO mmioOpenW(const wchar_t* path, MMIOINFO* info, DWORD flags);
MMRESULT mmioClose(HMMIO file, UINT flags);
// The bytes read (0 at the end of the file), or -1.
LONG mmioRead(HMMIO file, HPSTR buffer, LONG size);
// SEEK_SET, SEEK_CUR or SEEK_END; the new position, or -1.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// Reads the chunk header at the current position (and the form type of "RIFF" and
// "LIST") and leaves the position at the chunk's data (after the form type). With
// MMIO_FINDCHUNK, MMIO_FINDRIFF or MMIO_FINDLIST it skips chunks until one with the
// identifier (and form type) asked for in chunk, within the parent when one is given.
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Moves to the end of the chunk, padded to an even size.
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
// The buffer's state for reading through pchNext up to pchEndRead.
MMRESULT mmioGetInfo(HMMIO file, MMIOINFO* info, UINT flags);
// Takes back the position the caller reached (info->pchNext).
MMRESULT mmioSetInfo(HMMIO file, const MMIOINFO* info, UINT flags);
// Refills the buffer from the position info->pchNext reached; at the end of the file
// the buffer comes back empty (pchNext equals pchEndRead).
MMRESULT mmioAdvance(HMMIO file, MMIOINFO* info, UINT flags);
