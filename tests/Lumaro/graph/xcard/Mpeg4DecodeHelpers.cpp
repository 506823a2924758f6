#include "Mpeg4DecodeHelpers.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <cmath>
#include <memory>

namespace {
std::vector<std::uint8_t> CopyPlane(const AVFrame& frame, int plane, int width, int height)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* source = frame.data[plane] + static_cast<std::ptrdiff_t>(row) * frame.linesize[plane];
        std::copy(source, source + width, pixels.begin() + static_cast<std::ptrdiff_t>(row) * width);
    }
    return pixels;
}

void Collect(AVCodecContext* context, AVFrame* frame, std::vector<DecodedPicture>& pictures)
{
    while (avcodec_receive_frame(context, frame) == 0) {
        DecodedPicture picture;
        picture.width = frame->width;
        picture.height = frame->height;
        picture.interlaced = frame->interlaced_frame != 0;
        picture.y = CopyPlane(*frame, 0, frame->width, frame->height);
        picture.u = CopyPlane(*frame, 1, (frame->width + 1) / 2, (frame->height + 1) / 2);
        picture.v = CopyPlane(*frame, 2, (frame->width + 1) / 2, (frame->height + 1) / 2);
        pictures.push_back(std::move(picture));
        av_frame_unref(frame);
    }
}
} // namespace

std::vector<DecodedPicture> DecodeMpeg4(const std::vector<std::vector<std::uint8_t>>& packets)
{
    std::vector<DecodedPicture> pictures;
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return pictures;
    AVCodecContext* context = avcodec_alloc_context3(codec);
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    context->err_recognition = AV_EF_EXPLODE;
    if (avcodec_open2(context, codec, nullptr) == 0) {
        for (const std::vector<std::uint8_t>& bytes : packets) {
            av_new_packet(packet, static_cast<int>(bytes.size()));
            std::copy(bytes.begin(), bytes.end(), packet->data);
            const int sent = avcodec_send_packet(context, packet);
            av_packet_unref(packet);
            if (sent < 0) {
                pictures.clear();
                break;
            }
            Collect(context, frame, pictures);
        }
        avcodec_send_packet(context, nullptr);
        Collect(context, frame, pictures);
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return pictures;
}

double Psnr(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    double squares = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double difference = static_cast<double>(a[i]) - b[i];
        squares += difference * difference;
    }
    if (squares == 0 || a.empty())
        return 99;
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}
