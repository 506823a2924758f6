#pragma once
// The Xcard's MPEG-4 Visual encoder: every picture one I-VOP at the fixed quantiser 2
// with MPEG quantisation and the default intra matrix, DC prediction only, and field
// or frame DCT for pictures taller than 352 lines. The stream starts with a video
// object and video object layer header (BeginStream), then one VOP per picture.
//
// The owner gives the output buffer before the header and before every picture; the
// writer never passes its capacity. After each call the owner takes the bytes with
// FinishOutput (zero bits pad the last byte).
#include "Lumaro/graph/xcard/EncoderPlanes.h"
#include "Lumaro/graph/xcard/Mpeg4BitWriter.h"
#include "platform/com/HResult.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class VideoEncoder {
public:
    void SetOutputBuffer(std::uint8_t* buffer, std::size_t capacity);
    // Fixes the geometry and the time base (timeResolution / timeIncrement pictures a
    // second) and allocates the planes and the DC store. E_INVALIDARG for an unknown
    // layout, an empty picture or a zero time value; E_OUTOFMEMORY.
    HRESULT Init(int layout, int width, int height, std::uint32_t timeResolution, std::uint32_t timeIncrement,
                 bool interlaceRequest);
    void BeginStream();
    // Codes one picture as a VOP (its rows turned upside down when flip is set) and
    // advances the picture counter. S_FALSE when the VOP did not fit the output buffer:
    // the bytes written are then no picture and the owner drops them.
    HRESULT EncodeFrame(const std::uint8_t* picture, bool flip);
    // Pads the last byte with zero bits and gives the bytes written since
    // SetOutputBuffer; 0 after an overflow.
    std::size_t FinishOutput() { return writer_.Finish(); }
    void Release();

    int CodedWidth() const { return codedWidth_; }
    int CodedHeight() const { return codedHeight_; }
    std::uint32_t TimeResolution() const { return timeResolution_; }
    std::uint32_t TimeIncrement() const { return timeIncrement_; }
    int TimeIncrementBits() const { return timeIncrementBits_; }
    bool Interlaced() const { return interlaced_; }

private:
    using Block = std::int16_t[64];

    void WriteVopHeader();
    void LoadMacroblock(int mbX, int mbY);
    bool ChooseFieldDct(int mbX, int mbY) const;
    void EncodeMacroblock(int mbX, int mbY);
    int QuantiseBlock(Block& block);
    int PredictDc(int block, int mbX, int mbY) const;
    int StoredDc(int gridX, int gridY, int block) const;
    void WriteDc(int difference, bool chroma);
    void WriteCoefficients(const Block& block);

    EncoderInputLayout layout_ = EncoderInputLayout::Yv12;
    int width_ = 0;
    int codedWidth_ = 0;
    int codedHeight_ = 0;
    int mbWidth_ = 0;
    int mbHeight_ = 0;
    std::uint32_t pictureCount_ = 0;
    std::uint32_t timeResolution_ = 0;
    std::uint32_t timeIncrement_ = 0;
    int timeIncrementBits_ = 1;
    std::uint32_t previousSeconds_ = 0;
    std::uint32_t seconds_ = 0;
    int quantiser_ = 2;
    bool interlaced_ = false;
    bool topFieldFirst_ = false;

    Mpeg4BitWriter writer_;
    EncoderPlanes planes_;
    // Per macroblock, the reconstructed DC (quantised DC x 8) of Y0-Y3, U and V.
    std::vector<std::int16_t> dcStore_;
    Block blocks_[6] = {};
    int dcDifference_[6] = {};
    bool fieldDct_ = false;
};
