/*
 * Turns packet payloads into whole codec units by running them through an FFmpeg parser that Reset
 * builds anew. Feed pushes bytes in and reports each unit as the parser finishes it; Drain forces
 * out what remains and then starts afresh. Without a parser, Feed hands a packet to the sink
 * unchanged and Drain does nothing.
 */
#include "platform/dshow/dvd/ElementaryFramer.h"

#include <climits>

namespace dvd {

void ParserClose::operator()(AVCodecParserContext* parser) const
{
    Ffmpeg().av_parser_close(parser);
}

ElementaryFramer::ElementaryFramer(AVCodecID codec) : codec_(codec)
{
    Reset();
}

void ElementaryFramer::Reset()
{
    parser_.reset();
    context_.reset();
    if (codec_ == AV_CODEC_ID_PCM_DVD)
        return;
    parser_.reset(Ffmpeg().av_parser_init(codec_));
    context_.reset(Ffmpeg().avcodec_alloc_context3(nullptr));
    // Both or neither: Feed and Drain test parser_ alone but pass context_ as well.
    if (!parser_ || !context_) {
        parser_.reset();
        context_.reset();
    }
}

void ElementaryFramer::Feed(std::span<const std::uint8_t> bytes, std::int64_t pts, const UnitSink& sink)
{
    if (!parser_) {
        if (!bytes.empty())
            sink(bytes, pts);
        return;
    }
    const std::int64_t packetPts = pts == kNoPts ? AV_NOPTS_VALUE : pts;
    const std::uint8_t* data = bytes.data();
    int left = static_cast<int>(bytes.size());
    while (left > 0) {
        std::uint8_t* unit = nullptr;
        int unitSize = 0;
        const int used = Ffmpeg().av_parser_parse2(parser_.get(), context_.get(), &unit, &unitSize, data, left,
                                                   packetPts, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return;
        data += used;
        left -= used;
        // The span points into the parser's or the packet's memory, so a sink must copy what it
        // wants to keep.
        if (unitSize > 0)
            sink({unit, static_cast<size_t>(unitSize)}, parser_->pts == AV_NOPTS_VALUE ? kNoPts : parser_->pts);
        // With no input used and no unit given, another turn would repeat this one for ever.
        if (used == 0 && unitSize == 0)
            return;
    }
}

} // namespace dvd

namespace dvd {

void ElementaryFramer::Drain(const UnitSink& sink)
{
    if (!parser_)
        return;
    std::uint8_t* unit = nullptr;
    int unitSize = 0;
    Ffmpeg().av_parser_parse2(parser_.get(), context_.get(), &unit, &unitSize, nullptr, 0, AV_NOPTS_VALUE,
                              AV_NOPTS_VALUE, 0);
    if (unitSize > 0)
        sink({unit, static_cast<size_t>(unitSize)}, parser_->pts == AV_NOPTS_VALUE ? kNoPts : parser_->pts);
    Reset();
}

} // namespace dvd
