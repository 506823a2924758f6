#pragma once
// The FLV tags of a file or of a download that is still arriving, read through a
// splitter's byte reader. A tag header is read from its PreviousTagSize field (15
// bytes); it is taken only when its DataSize bytes are there too. With a download
// control, the waits ask the source whether bytes have arrived, sleeping 100 ms
// between tries; without one they succeed at once.
#include "Lumaro/graph/sources/ByteReader.h"
#include "Lumaro/graph/sources/DownloadControl.h"

#include <functional>

struct FlvTagHeader {
    static constexpr LONGLONG kSize = 15;
    enum : BYTE { kAudio = 8, kVideo = 9 };

    std::uint32_t previousTagSize = 0;
    BYTE type = 0;
    std::uint32_t dataSize = 0;
    // Milliseconds; the extended byte is not used.
    std::uint32_t timestamp = 0;
};

class FlvTagReader {
public:
    FlvTagReader(ByteReader& reader, IDownloadControl* control) : reader_(reader), control_(control) {}

    // At the reader's position; the reader then stands at the tag's data.
    bool ReadTagHeader(FlvTagHeader* header);
    // Waits until the bytes up to the position have arrived; false when they never will.
    bool WaitForBytes(LONGLONG position);
    // Waits until the next tag's header and data have arrived, the position unchanged;
    // false on a download error, or when the stop test answers true.
    bool WaitForTag(const std::function<bool()>& stop);
    // Looks forwards or backwards from the position for a plausible tag (type 8 or 9
    // whose size leads to a matching PreviousTagSize, or to the end of a complete file)
    // and stands at its PreviousTagSize field; false when none is found.
    bool FindTag(LONGLONG position, bool forwards);

private:
    bool Plausible(LONGLONG typePosition);

    ByteReader& reader_;
    IDownloadControl* control_;
};
