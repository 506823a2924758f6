/*
 * Recognises a stream by its leading bytes and turns the header behind them into frame size, byte
 * rate and frame duration, from which a caller can place a frame in the file and in time by its
 * number. The public function picks the format and hands DTS and AC3 headers to a reader of their
 * own, while the WAV values are constants. The layout is written only after the checks have
 * passed, so a refused header leaves it as it was.
 */
#include "Lumaro/graph/filters/CompressedAudioLayout.h"

namespace {
constexpr DWORD kDtsSampleRates[16] = {0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                       44100, 0,    0,     12000, 24000, 48000, 0,     0};
constexpr DWORD kDtsBitRates[32] = {32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,
                                    256000,  320000,  384000,  448000,  512000,  576000,  640000,  754500,
                                    960000,  1024000, 1152000, 1280000, 1344000, 1408000, 1411200, 1472000,
                                    1509750, 1920000, 2048000, 3072000, 3840000, 0,       0,       0};
// kbit/s, two frmsizecod values per rate.
constexpr DWORD kAc3BitRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                    192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr DWORD kAc3SampleRates[4] = {48000, 44100, 32000, 48000};
constexpr DWORD kWavFrameSize = 4096;
constexpr DWORD kWavBytesPerSecond = 176400;
constexpr DWORD kWavDataOffset = 44;
constexpr LONGLONG kUnitsPerSecond = 10000000;

HRESULT ReadDts(std::span<const BYTE> head, CompressedAudioLayout* layout)
{
    if (head.size() < 12)
        return E_FAIL;
    // The five index bits cross a byte boundary, two from byte 8 and three from byte 9, so the
    // index stays within 0 to 31. Bits 01 and 111 give 1 * 8 + 7 = 15, which is 754,500 bits a
    // second.
    const DWORD bitRate = kDtsBitRates[(head[8] & 3) * 8 + (head[9] >> 5)];
    DWORD frameSize = static_cast<DWORD>((head[5] & 3) << 12 | head[6] << 4 | head[7] >> 4);
    if (frameSize % 2 != 0)
        ++frameSize;
    if (bitRate == 0 || frameSize == 0)
        return E_FAIL;
    layout->sampleRate = kDtsSampleRates[(head[8] >> 2) & 15];
    layout->frameSize = frameSize;
    layout->averageBytesPerSecond = (bitRate + 4) / 8;
    layout->dataOffset = 0;
    // Widened before multiplying, since the product outgrows 32 bits: 2012 bytes at 754,500 bits a
    // second give 213,333 units, about 21.3 ms.
    layout->frameDuration = static_cast<LONGLONG>(frameSize) * 8 * kUnitsPerSecond / bitRate;
    return S_OK;
}

HRESULT ReadAc3(BYTE codes, CompressedAudioLayout* layout)
{
    const DWORD frameSizeCode = codes & 0x3F;
    // Two codes share each of the 19 rates, so 37 is the last code inside the table.
    if (frameSizeCode >= 38)
        return E_FAIL;
    const DWORD bitRate = kAc3BitRates[frameSizeCode / 2] * 1000;
    layout->sampleRate = kAc3SampleRates[codes >> 6];
    layout->averageBytesPerSecond = (bitRate + 4) / 8;
    // This is 32 ms of data: code 30 means 448,000 bits or 56,000 bytes a second, hence 1792 bytes
    // and a duration of 320,000 units.
    layout->frameSize = layout->averageBytesPerSecond * 32 / 1000;
    layout->dataOffset = 0;
    layout->frameDuration = static_cast<LONGLONG>(layout->frameSize) * 8 * kUnitsPerSecond / bitRate;
    return S_OK;
}
}

HRESULT ReadCompressedAudioLayout(std::span<const BYTE> head, CompressedAudioLayout* layout)
{
    if (head.size() < 4)
        return E_FAIL;
    if (head[0] == 0x7F && head[1] == 0xFE && head[2] == 0x80 && head[3] == 0x01)
        return ReadDts(head, layout);
    if (head[0] == 0x0B && head[1] == 0x77)
        return head.size() > 4 ? ReadAc3(head[4], layout) : E_FAIL;
    // Swapped 16-bit words exchange bytes 4 and 5, so the code byte is found one place later.
    if (head[0] == 0x77 && head[1] == 0x0B)
        return head.size() > 5 ? ReadAc3(head[5], layout) : E_FAIL;
    if (head[0] == 'R' && head[1] == 'I' && head[2] == 'F' && head[3] == 'F') {
        layout->sampleRate = 44100;
        layout->frameSize = kWavFrameSize;
        layout->averageBytesPerSecond = kWavBytesPerSecond;
        layout->dataOffset = kWavDataOffset;
        layout->frameDuration = static_cast<LONGLONG>(kWavFrameSize) * kUnitsPerSecond / kWavBytesPerSecond;
        return S_OK;
    }
    return E_FAIL;
}
