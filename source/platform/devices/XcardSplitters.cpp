/*
 * Maps audio-only stream numbers to the demultiplexer's own indexes, rebuilding the list at each
 * call.
 */
#include "platform/devices/XcardSplitters.h"

#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaType.h"

std::vector<LONG> XcardAviSplitter::AudioStreams()
{
    std::vector<LONG> audio;
    DWORD streams = 0;
    if (FAILED(Count(&streams)))
        return audio;
    // With streams video, audio, audio the list is {1, 2}, so EnableStream(1) enables stream 2. A
    // stream without type information is left out.
    for (LONG index = 0; index < static_cast<LONG>(streams); ++index) {
        AM_MEDIA_TYPE* type = nullptr;
        if (Info(index, &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != S_OK || !type)
            continue;
        if (type->majortype == MEDIATYPE_Audio)
            audio.push_back(index);
        // The type returned by Info belongs to this caller and is freed whether or not it was
        // audio.
        DeleteMediaType(type);
    }
    return audio;
}

HRESULT XcardAviSplitter::GetStreamCount(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(AudioStreams().size());
    return S_OK;
}

HRESULT XcardAviSplitter::EnableStream(LONG index)
{
    const std::vector<LONG> audio = AudioStreams();
    if (index < 0 || static_cast<size_t>(index) >= audio.size())
        return E_INVALIDARG;
    return Enable(audio[static_cast<size_t>(index)], AMSTREAMSELECTENABLE_ENABLE);
}
