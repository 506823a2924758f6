#include "Lumaro/graph/xcard/VideoEncoder.h"

#include "Lumaro/graph/xcard/ForwardDct.h"
#include "Lumaro/graph/xcard/Mpeg4IntraCodes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <new>

namespace {
constexpr std::uint32_t kVideoObjectStart = 0x00000100;
constexpr std::uint32_t kVideoObjectLayerStart = 0x00000120;
constexpr std::uint32_t kVopStart = 0x000001B6;
constexpr int kDcScaler = 8;
// The reconstructed DC of a neighbour outside the picture.
constexpr int kDcOutside = 1024;
// Field DCT is possible only above this padded height.
constexpr int kInterlaceMinRows = 352;

// The default intra quantiser matrix, raster order.
constexpr std::array<std::uint8_t, 64> kIntraMatrix = {8,  17, 18, 19, 21, 23, 25, 27, 17, 18, 19, 21, 23, 25, 27, 28,
                                                       20, 21, 22, 23, 24, 26, 28, 30, 21, 22, 23, 24, 26, 28, 30, 32,
                                                       22, 23, 24, 26, 28, 30, 32, 35, 23, 24, 26, 28, 30, 32, 35, 38,
                                                       25, 26, 28, 30, 32, 35, 38, 41, 27, 28, 30, 32, 35, 38, 41, 45};

// The default zigzag scan: raster positions in coding order.
constexpr std::array<std::uint8_t, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                                  12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                                  35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                                  58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// floor(65536 / W) + 1, so that a product shifted by 16 divides by W.
constexpr std::array<std::uint32_t, 64> MakeReciprocals()
{
    std::array<std::uint32_t, 64> reciprocals{};
    for (std::size_t i = 0; i < 64; ++i)
        reciprocals[i] = 65536u / kIntraMatrix[i] + 1;
    return reciprocals;
}
constexpr std::array<std::uint32_t, 64> kReciprocals = MakeReciprocals();

// Division by the DC scaler, rounding half away from zero as the truncating division
// of the biased value does.
int ScaleDc(int value)
{
    return value > 0 ? (value + kDcScaler / 2) / kDcScaler : (value - kDcScaler / 2) / kDcScaler;
}

int BitsOf(std::uint32_t magnitude)
{
    return magnitude == 0 ? 0 : static_cast<int>(std::bit_width(magnitude));
}

bool ValidLayout(int layout)
{
    return layout >= static_cast<int>(EncoderInputLayout::Yv12)
        && layout <= static_cast<int>(EncoderInputLayout::Rgb24);
}

// Brings the picture rate R / I to a resolution below 65,536: a fraction that fits is
// reduced by its common divisors, a larger resolution is scaled down.
void ReduceTimeBase(std::uint32_t& resolution, std::uint32_t& increment)
{
    if (resolution >= 65536) {
        const float factor = static_cast<float>(1.0 / (resolution * 0.0000152590219));
        resolution = static_cast<std::uint32_t>(static_cast<float>(resolution) * factor);
        increment = static_cast<std::uint32_t>(static_cast<float>(increment) * factor);
        return;
    }
    for (std::uint32_t divisor = increment; divisor >= 2; --divisor) {
        if (increment % divisor == 0 && resolution % divisor == 0) {
            increment /= divisor;
            resolution /= divisor;
        }
    }
}
} // namespace

void VideoEncoder::SetOutputBuffer(std::uint8_t* buffer, std::size_t capacity)
{
    writer_.Reset(buffer, capacity);
}

HRESULT VideoEncoder::Init(int layout, int width, int height, std::uint32_t timeResolution, std::uint32_t timeIncrement,
                           bool interlaceRequest)
{
    if (!ValidLayout(layout) || width <= 0 || height <= 0 || timeResolution == 0 || timeIncrement == 0)
        return E_INVALIDARG;
    ReduceTimeBase(timeResolution, timeIncrement);
    if (timeResolution == 0 || timeIncrement == 0)
        return E_INVALIDARG;

    layout_ = static_cast<EncoderInputLayout>(layout);
    width_ = width;
    codedWidth_ = layout <= static_cast<int>(EncoderInputLayout::I420) ? (width + 7) & ~7 : width;
    codedHeight_ = height;
    mbWidth_ = (codedWidth_ + 15) / 16;
    mbHeight_ = (height + 15) / 16;
    interlaced_ = interlaceRequest && 16 * mbHeight_ > kInterlaceMinRows;
    topFieldFirst_ = interlaced_;

    timeResolution_ = timeResolution;
    timeIncrement_ = timeIncrement;
    timeIncrementBits_ = 1;
    while ((std::uint64_t{1} << timeIncrementBits_) < timeResolution_)
        ++timeIncrementBits_;
    pictureCount_ = 0;
    previousSeconds_ = 0;
    seconds_ = 0;
    quantiser_ = 2;

    if (!planes_.Allocate(mbWidth_, mbHeight_))
        return E_OUTOFMEMORY;
    try {
        dcStore_.assign(static_cast<std::size_t>(mbWidth_) * mbHeight_ * 16, 0);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

void VideoEncoder::Release()
{
    planes_.Free();
    dcStore_ = {};
}

void VideoEncoder::BeginStream()
{
    writer_.AlignToByte();
    writer_.Put(kVideoObjectStart, 32);
    writer_.Put(kVideoObjectLayerStart, 32);
    writer_.Put(0, 1); // random_accessible_vol
    writer_.Put(0, 8); // video_object_type_indication
    writer_.Put(0, 1); // is_object_layer_identifier
    writer_.Put(1, 4); // aspect_ratio_info: square pixels
    writer_.Put(0, 1); // vol_control_parameters
    writer_.Put(0, 2); // video_object_layer_shape: rectangular
    writer_.Put(1, 1);
    writer_.Put(timeResolution_, 16);
    writer_.Put(1, 1);
    writer_.Put(0, 1); // fixed_vop_rate
    writer_.Put(1, 1);
    writer_.Put(static_cast<std::uint32_t>(codedWidth_), 13);
    writer_.Put(1, 1);
    writer_.Put(static_cast<std::uint32_t>(codedHeight_), 13);
    writer_.Put(1, 1);
    writer_.Put(interlaced_ ? 1 : 0, 1);
    writer_.Put(1, 1); // obmc_disable
    writer_.Put(0, 1); // sprite_enable
    writer_.Put(0, 1); // not_8_bit
    writer_.Put(1, 1); // quant_type: MPEG
    writer_.Put(0, 1); // load_intra_quant_mat
    writer_.Put(0, 1); // load_nonintra_quant_mat
    writer_.Put(1, 1); // complexity_estimation_disable
    writer_.Put(1, 1); // resync_marker_disable
    writer_.Put(0, 1); // data_partitioned
    writer_.Put(0, 1); // scalability
}

HRESULT VideoEncoder::EncodeFrame(const std::uint8_t* picture, bool flip)
{
    planes_.Convert(picture, layout_, width_, codedHeight_);
    if (flip)
        planes_.Flip(codedHeight_);
    WriteVopHeader();
    for (int mbY = 0; mbY < mbHeight_; ++mbY) {
        for (int mbX = 0; mbX < mbWidth_; ++mbX)
            EncodeMacroblock(mbX, mbY);
    }
    ++pictureCount_;
    return writer_.Overflowed() ? S_FALSE : S_OK;
}

void VideoEncoder::WriteVopHeader()
{
    // The picture's time in milliseconds; at most one whole second is added per VOP.
    const double milliseconds = static_cast<double>(timeIncrement_) * pictureCount_ * 1000.0 / timeResolution_;
    previousSeconds_ = seconds_;
    writer_.AlignToByte();
    writer_.Put(kVopStart, 32);
    writer_.Put(0, 2); // I-VOP
    if (std::trunc(milliseconds) - 1000.0 * previousSeconds_ >= 1000.0) {
        writer_.Put(1, 1);
        ++seconds_;
    }
    writer_.Put(0, 1);
    writer_.Put(1, 1);
    const double increment = std::trunc((milliseconds - 1000.0 * seconds_) * timeResolution_ / 1000.0 + 0.5);
    writer_.Put(static_cast<std::uint32_t>(increment), timeIncrementBits_);
    writer_.Put(1, 1);
    writer_.Put(1, 1); // vop_coded
    writer_.Put(0, 3); // intra_dc_vlc_thr: the DC is always coded on its own
    if (interlaced_) {
        writer_.Put(topFieldFirst_ ? 1 : 0, 1);
        writer_.Put(0, 1); // alternate_vertical_scan_flag
    }
    writer_.Put(static_cast<std::uint32_t>(quantiser_), 5);
}

bool VideoEncoder::ChooseFieldDct(int mbX, int mbY) const
{
    const std::uint8_t* luma = planes_.y.data() + static_cast<std::size_t>(mbY) * 16 * planes_.lumaStride + mbX * 16;
    const int stride = planes_.lumaStride;
    int frameSum = 0;
    int fieldSum = 0;
    for (int column = 0; column < 16; ++column) {
        for (int row = 0; row < 16; ++row) {
            const int pixel = luma[row * stride + column];
            // Lines within each 8-line block, and lines within each field.
            if (row % 8 != 7)
                frameSum += std::abs(pixel - luma[(row + 1) * stride + column]);
            if (row < 14)
                fieldSum += std::abs(pixel - luma[(row + 2) * stride + column]);
        }
    }
    return frameSum >= fieldSum;
}

void VideoEncoder::LoadMacroblock(int mbX, int mbY)
{
    fieldDct_ = interlaced_ && ChooseFieldDct(mbX, mbY);
    const int lumaStride = planes_.lumaStride;
    const std::uint8_t* luma = planes_.y.data() + static_cast<std::size_t>(mbY) * 16 * lumaStride + mbX * 16;
    for (int block = 0; block < 4; ++block) {
        const int left = (block & 1) * 8;
        for (int row = 0; row < 8; ++row) {
            // Field DCT: Y0 and Y1 take the even lines, Y2 and Y3 the odd ones.
            const int line = fieldDct_ ? 2 * row + (block >> 1) : (block >> 1) * 8 + row;
            for (int column = 0; column < 8; ++column)
                blocks_[block][row * 8 + column] = luma[line * lumaStride + left + column];
        }
    }
    const std::size_t chromaOffset = static_cast<std::size_t>(mbY) * 8 * planes_.chromaStride + mbX * 8;
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            const std::size_t at = chromaOffset + static_cast<std::size_t>(row) * planes_.chromaStride + column;
            blocks_[4][row * 8 + column] = planes_.u[at];
            blocks_[5][row * 8 + column] = planes_.v[at];
        }
    }
}

int VideoEncoder::QuantiseBlock(Block& block)
{
    block[0] = static_cast<std::int16_t>(ScaleDc(block[0]));
    bool coded = false;
    for (int i = 1; i < 64; ++i) {
        const int coefficient = block[i];
        const std::uint32_t magnitude = static_cast<std::uint32_t>(std::abs(coefficient));
        const std::uint32_t weight = kIntraMatrix[i];
        const std::uint32_t scaled = ((16 * magnitude + weight / 2) * kReciprocals[i]) >> 16;
        const int level = static_cast<int>(((scaled + 2) * 16385) >> 16);
        block[i] = static_cast<std::int16_t>(coefficient < 0 ? -level : level);
        coded = coded || level != 0;
    }
    return coded ? 1 : 0;
}

int VideoEncoder::StoredDc(int gridX, int gridY, int block) const
{
    if (gridX < 0 || gridY < 0)
        return kDcOutside;
    if (block < 4) {
        const std::size_t mb = static_cast<std::size_t>(gridY / 2) * mbWidth_ + gridX / 2;
        return dcStore_[mb * 16 + (gridY & 1) * 2 + (gridX & 1)];
    }
    return dcStore_[(static_cast<std::size_t>(gridY) * mbWidth_ + gridX) * 16 + block];
}

int VideoEncoder::PredictDc(int block, int mbX, int mbY) const
{
    // The block's position on the grid of its plane's 8 x 8 blocks.
    const int gridX = block < 4 ? 2 * mbX + (block & 1) : mbX;
    const int gridY = block < 4 ? 2 * mbY + (block >> 1) : mbY;
    const int left = StoredDc(gridX - 1, gridY, block);
    const int aboveLeft = StoredDc(gridX - 1, gridY - 1, block);
    const int above = StoredDc(gridX, gridY - 1, block);
    return std::abs(left - aboveLeft) < std::abs(aboveLeft - above) ? above : left;
}

void VideoEncoder::EncodeMacroblock(int mbX, int mbY)
{
    LoadMacroblock(mbX, mbY);
    int pattern = 0;
    std::int16_t* store = dcStore_.data() + (static_cast<std::size_t>(mbY) * mbWidth_ + mbX) * 16;
    for (int block = 0; block < 6; ++block) {
        ForwardDct8x8(blocks_[block]);
        pattern |= QuantiseBlock(blocks_[block]) << (5 - block);
        const int quantisedDc = blocks_[block][0];
        dcDifference_[block] = quantisedDc - ScaleDc(PredictDc(block, mbX, mbY));
        store[block] = static_cast<std::int16_t>(quantisedDc * kDcScaler);
    }

    const Mpeg4Code mcbpc = mpeg4::IntraMcbpc(pattern & 3);
    writer_.Put(mcbpc.code, mcbpc.length);
    writer_.Put(0, 1); // ac_pred_flag
    const Mpeg4Code cbpy = mpeg4::Cbpy(pattern >> 2);
    writer_.Put(cbpy.code, cbpy.length);
    if (interlaced_)
        writer_.Put(fieldDct_ ? 1 : 0, 1);

    for (int block = 0; block < 6; ++block) {
        WriteDc(dcDifference_[block], block >= 4);
        if (pattern & (1 << (5 - block)))
            WriteCoefficients(blocks_[block]);
    }
}

void VideoEncoder::WriteDc(int difference, bool chroma)
{
    const int size = BitsOf(static_cast<std::uint32_t>(std::abs(difference)));
    const Mpeg4Code code = mpeg4::DcSize(chroma, size);
    writer_.Put(code.code, code.length);
    if (size == 0)
        return;
    // Negative differences as one's complement.
    const int bits = difference > 0 ? difference : difference + (1 << size) - 1;
    writer_.Put(static_cast<std::uint32_t>(bits), size);
    if (size > 8)
        writer_.Put(1, 1);
}

void VideoEncoder::WriteCoefficients(const Block& block)
{
    int lastPosition = 0;
    for (int i = 1; i < 64; ++i) {
        if (block[kZigzag[i]] != 0)
            lastPosition = i;
    }
    int run = 0;
    for (int i = 1; i <= lastPosition; ++i) {
        const int level = block[kZigzag[i]];
        if (level == 0) {
            ++run;
            continue;
        }
        mpeg4::WriteIntraEvent(writer_, i == lastPosition ? 1 : 0, run, level);
        run = 0;
    }
}
