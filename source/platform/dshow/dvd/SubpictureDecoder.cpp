/*
 * Finds the contrast command of a subpicture unit by walking its control sequences, then decodes
 * the unit with FFmpeg and joins the two results. Decode first has Open provide a codec context
 * for the given palette and size, which is kept from unit to unit until one of them changes. The
 * contrasts are read before a copy of the unit is made opaque, and they go into the picture in
 * place of the decoder's alpha.
 */
#include "platform/dshow/dvd/SubpictureDecoder.h"

#include "platform/mediafile/AvResult.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace dvd {

namespace {

constexpr std::uint8_t kCommandEnd = 0xFF;
constexpr std::uint8_t kCommandContrast = 0x04;

// The bytes each control command takes after its code.
int CommandArguments(std::uint8_t command)
{
    switch (command) {
    case 0x00:
    case 0x01:
    case 0x02:
        return 0;
    case 0x03:
    case 0x04:
        return 2;
    case 0x05:
        return 6;
    case 0x06:
        return 4;
    default:
        // A code not listed has no known length, so the walk cannot step past it and ends there.
        return -1;
    }
}

// The caller makes sure that at + 1 still lies inside the bytes.
std::uint16_t BigEndian16(std::span<const std::uint8_t> bytes, size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

} // namespace

SubpictureContrast FindSubpictureContrast(std::span<const std::uint8_t> unit)
{
    SubpictureContrast found;
    if (unit.size() < 4)
        return found;
    // The first two bytes state the unit's size. The smaller of that and the bytes at hand bounds
    // the walk, so an overstated size cannot lead it past the end.
    const size_t size = std::min<size_t>(BigEndian16(unit, 0), unit.size());
    size_t sequence = BigEndian16(unit, 2);
    // Each sequence names the next; the last names itself. A loop ends at the cap.
    for (int sequences = 0; sequences < 64 && sequence + 4 <= size; ++sequences) {
        // The link to the next sequence is in bytes 2 and 3 of this one; its commands start at
        // byte 4.
        size_t at = sequence + 4;
        while (at < size && unit[at] != kCommandEnd) {
            const int arguments = CommandArguments(unit[at]);
            if (arguments < 0 || at + 1 + static_cast<size_t>(arguments) > size)
                return found;
            if (unit[at] == kCommandContrast) {
                found.offset = at + 1;
                // The lowest four bits belong to pixel value 0: 0x00F8 gives opacities 136, 255, 0
                // and 0, since 8 * 17 is 136 and 15 * 17 is 255. A later contrast command replaces
                // an earlier one.
                const std::uint16_t value = BigEndian16(unit, at + 1);
                for (int index = 0; index < 4; ++index)
                    found.opacity[index] = static_cast<std::uint8_t>(((value >> (index * 4)) & 0x0F) * 17);
            }
            at += 1 + static_cast<size_t>(arguments);
        }
        const size_t next = BigEndian16(unit, sequence + 2);
        if (next <= sequence)
            break;
        sequence = next;
    }
    return found;
}

HRESULT SubpictureDecoder::Open(const DvdPalette& palette, int width, int height)
{
    if (context_ && palette == openedPalette_ && width == openedWidth_ && height == openedHeight_)
        return S_OK;
    context_.reset();
    const AVCodec* codec = Ffmpeg().avcodec_find_decoder(AV_CODEC_ID_DVD_SUBTITLE);
    if (!codec)
        return E_FAIL;
    AvCodecContextPtr context(Ffmpeg().avcodec_alloc_context3(codec));
    if (!context)
        return E_OUTOFMEMORY;
    // FFmpeg's DVD decoder takes the frame size and the palette as text in its extradata, read
    // when it opens, so a change of either needs a new context.
    std::string header = "size: " + std::to_string(width) + "x" + std::to_string(height) + "\npalette: ";
    for (size_t index = 0; index < palette.size(); ++index) {
        char colour[8];
        std::snprintf(colour, sizeof colour, "%06x", RgbOfYCrCb(palette[index]));
        header += (index ? ", " : "") + std::string(colour);
    }
    header += "\n";
    // The context frees its extradata with FFmpeg's allocator, so it has to come from there. The
    // zeroed padding is there for readers that run past the end.
    auto* extra = static_cast<std::uint8_t*>(Ffmpeg().av_malloc(header.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!extra)
        return E_OUTOFMEMORY;
    std::memcpy(extra, header.data(), header.size());
    std::memset(extra + header.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    context->extradata = extra;
    context->extradata_size = static_cast<int>(header.size());
    const HRESULT hr = HResultFromAvError(Ffmpeg().avcodec_open2(context.get(), codec, nullptr));
    if (FAILED(hr))
        return hr;
    // Stored only once the decoder is open; after a failure context_ stays empty and the next unit
    // tries again.
    context_ = std::move(context);
    openedPalette_ = palette;
    openedWidth_ = width;
    openedHeight_ = height;
    return S_OK;
}

HRESULT SubpictureDecoder::Decode(std::span<const std::uint8_t> unit, const DvdPalette& palette, int width, int height,
                                  SubpicturePicture* picture)
{
    HRESULT hr = Open(palette, width, height);
    if (FAILED(hr))
        return hr;
    const SubpictureContrast contrast = FindSubpictureContrast(unit);
    std::vector<std::uint8_t> copy(unit.begin(), unit.end());
    copy.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    // Offset 0 can stand for no command, because a real one lies behind the unit's and the
    // sequence's headers.
    if (contrast.offset) {
        copy[contrast.offset] = 0xFF;
        copy[contrast.offset + 1] = 0xFF;
    }
    AvPacketPtr packet(Ffmpeg().av_packet_alloc());
    if (!packet)
        return E_OUTOFMEMORY;
    packet->data = copy.data();
    packet->size = static_cast<int>(unit.size());
    AVSubtitle subtitle{};
    int got = 0;
    const int result = Ffmpeg().avcodec_decode_subtitle2(context_.get(), &subtitle, &got, packet.get());
    // The bytes belong to copy, not to the packet.
    packet->data = nullptr;
    packet->size = 0;
    if (result < 0)
        return HResultFromAvError(result);
    // Stands unless a usable bitmap is found below; *picture is written only together with S_OK.
    hr = S_FALSE;
    if (got && subtitle.num_rects > 0 && subtitle.rects[0]->type == SUBTITLE_BITMAP) {
        const AVSubtitleRect& rect = *subtitle.rects[0];
        if (rect.w > 0 && rect.h > 0 && rect.x >= 0 && rect.y >= 0 && rect.data[0] && rect.data[1]) {
            *picture = SubpicturePicture();
            picture->x = rect.x;
            picture->y = rect.y;
            picture->width = rect.w;
            picture->height = rect.h;
            picture->values.resize(static_cast<size_t>(rect.w) * rect.h);
            for (int row = 0; row < rect.h; ++row) {
                // The decoder's rows may be longer than the picture, hence linesize; the mask
                // keeps each value a valid index into the four colours and opacities.
                for (int column = 0; column < rect.w; ++column)
                    picture->values[static_cast<size_t>(row) * rect.w + column] =
                        rect.data[0][row * rect.linesize[0] + column] & 3;
            }
            const auto* colours = reinterpret_cast<const std::uint32_t*>(rect.data[1]);
            const int count = std::min(rect.nb_colors, 4);
            for (int index = 0; index < count; ++index) {
                // The alpha byte is dropped, as it comes from the contrasts that were overwritten
                // in the copy.
                picture->colours[index] = colours[index] & 0xFFFFFF;
                picture->opacity[index] = contrast.opacity[index];
            }
            picture->startMs = subtitle.start_display_time;
            picture->endMs = subtitle.end_display_time;
            picture->forced = (rect.flags & AV_SUBTITLE_FLAG_FORCED) != 0;
            hr = S_OK;
        }
    }
    if (got)
        Ffmpeg().avsubtitle_free(&subtitle);
    return hr;
}

} // namespace dvd
