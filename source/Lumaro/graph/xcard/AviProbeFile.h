#pragma once
// An AVI file read directly for the Xcard's hardware probe, apart from the AVI splitter:
// the main header, each stream's header and format, and where the 'movi' lists lie.
// It reads only headers and the chunks asked for, and keeps the file open only while
// it lives. Sizes in the file are untrusted: a body that would reach past the file, or
// a format above kMaxFormatSize, fails the walk.
#include "Lumaro/graph/sources/RiffParser.h"
#include "platform/com/UniqueFd.h"

#include <string_view>
#include <vector>

class AviProbeFile {
public:
    static constexpr std::uint32_t kMaxFormatSize = 1 << 20;
    // Lists nested deeper than this fail the walk.
    static constexpr int kMaxDepth = 16;

    // E_FAIL for a file that cannot be opened, is not RIFF 'AVI '/'AVIX', fails its
    // header walk, has no 'movi' list, or counts other streams than it holds.
    HRESULT Open(std::wstring_view path);

    const std::vector<AviStream>& Streams() const { return streams_; }
    // The first stream of the type ('vids', 'auds'); null when there is none.
    const AviStream* FirstStream(DWORD fccType) const;

    // Reads up to capacity bytes of the stream's first chunk between the two positions
    // into buffer: 1 when found, 0 when not, E_FAIL on a damaged chunk or a failed read.
    HRESULT FindStreamChunk(int stream, LONGLONG from, LONGLONG to, std::vector<BYTE>& buffer, DWORD capacity,
                            DWORD* size, int depth = 0);
    LONGLONG FileSize() const { return size_; }

private:
    bool ReadAt(LONGLONG position, void* target, std::size_t length);
    HRESULT WalkHeaders(LONGLONG from, LONGLONG to, int depth);

    UniqueFd file_;
    LONGLONG size_ = 0;
    AviMainHeader main_{};
    std::vector<LONGLONG> moviLists_;
    std::vector<AviStream> streams_;
};
