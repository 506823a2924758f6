/*
 * Turns a side-car subtitle file into a list of timed plain-text cues and answers which text is
 * due at a given time. ReadSubtitleCues loads FFmpeg, opens the file and hands FFmpeg two
 * callbacks that read and seek through the open descriptor. DecodeCues then runs the subtitle
 * stream's packets through their decoder and reduces each ASS event to text with
 * PlainTextOfAssEvent. The list is sorted by start time at the end, and CueTextAt depends on that
 * order.
 */
#include "platform/dshow/installed/SubtitleCues.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/mediafile/FfmpegLibrary.h"
#include "platform/mediafile/MediaInput.h"
#include "platform/text/Utf.h"

namespace {
// The fields of an ASS event before its text.
constexpr int kAssFieldsBeforeText = 8;
// The unit of cue times as an FFmpeg time base: a pts of 1500 in a 1/1000 time base is rescaled to
// 15,000,000.
constexpr AVRational kHundredNanoseconds = {1, 10000000};

// FFmpeg's read callback; opaque is the UniqueFd that ReadSubtitleCues put into its reader. A
// short read is passed on as it is, since FFmpeg asks again for the rest.
int ReadCueFile(void* opaque, std::uint8_t* buffer, int size)
{
    const int descriptor = static_cast<UniqueFd*>(opaque)->Get();
    for (;;) {
        const ssize_t read = ::read(descriptor, buffer, static_cast<size_t>(size));
        if (read > 0)
            return static_cast<int>(read);
        // FFmpeg wants the end of the file as AVERROR_EOF, not as a count of 0.
        if (read == 0)
            return AVERROR_EOF;
        // A read interrupted by a signal is tried again; another error ends the read with its
        // errno.
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

std::int64_t SeekCueFile(void* opaque, std::int64_t offset, int whence)
{
    const int descriptor = static_cast<UniqueFd*>(opaque)->Get();
    // AVSEEK_SIZE asks for the file's size and must leave the read position where it is.
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(descriptor, &status) == 0 ? status.st_size : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and means nothing to lseek, so it is masked out of whence.
    const off_t position = ::lseek(descriptor, offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

// A side-car file is small and local: its reads are never cut short.
int NeverInterrupted(void*)
{
    return 0;
}

// Reads every packet of the stream through its decoder into cues.
void DecodeCues(AVFormatContext& format, int stream, AVCodecContext& decoder, std::vector<SubtitleCue>* cues)
{
    const FfmpegApi& av = Ffmpeg();
    AvPacketPtr packet(av.av_packet_alloc());
    if (!packet)
        return;
    const AVRational timeBase = format.streams[stream]->time_base;
    while (av.av_read_frame(&format, packet.get()) >= 0) {
        // A packet without a pts cannot be placed in time and is skipped, like those of other
        // streams.
        if (packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE) {
            AVSubtitle subtitle{};
            int got = 0;
            if (av.avcodec_decode_subtitle2(&decoder, &subtitle, &got, packet.get()) >= 0 && got) {
                SubtitleCue cue;
                const std::int64_t at = av.av_rescale_q(packet->pts, timeBase, kHundredNanoseconds);
                // The packet's duration wins; without one the decoder's end_display_time counts,
                // in milliseconds and so times 10,000. In a 1/1000 time base, pts 2000 and
                // duration 1500 give 20,000,000 to 35,000,000 when start_display_time is 0.
                const std::int64_t length = packet->duration > 0
                    ? av.av_rescale_q(packet->duration, timeBase, kHundredNanoseconds)
                    : std::int64_t{subtitle.end_display_time} * 10000;
                cue.start = at + std::int64_t{subtitle.start_display_time} * 10000;
                cue.stop = at + length;
                for (unsigned i = 0; i < subtitle.num_rects; ++i) {
                    const AVSubtitleRect* rect = subtitle.rects[i];
                    // The ASS form is preferred because its tags can be stripped; plain text is
                    // the fallback, and a rectangle with neither adds nothing.
                    std::wstring text = rect->ass ? PlainTextOfAssEvent(rect->ass)
                                                  : (rect->text ? Utf8ToWide(rect->text) : std::wstring());
                    if (text.empty())
                        continue;
                    if (!cue.text.empty())
                        cue.text += L'\n';
                    cue.text += text;
                }
                // A cue without text, or one that stops no later than it starts, could not be
                // shown and is dropped.
                if (!cue.text.empty() && cue.stop > cue.start)
                    cues->push_back(std::move(cue));
                av.avsubtitle_free(&subtitle);
            }
        }
        // Each packet that was read holds a reference, which has to be released before the next
        // read, skipped packets included.
        av.av_packet_unref(packet.get());
    }
}
} // namespace

std::wstring PlainTextOfAssEvent(std::string_view event)
{
    // Only the first eight commas separate fields, so commas in the text survive:
    // "0,0,Default,,0,0,0,,Well, yes" leaves "Well, yes". An event with fewer commas gives an
    // empty text.
    for (int field = 0; field < kAssFieldsBeforeText; ++field) {
        const std::size_t comma = event.find(',');
        if (comma == std::string_view::npos)
            return {};
        event.remove_prefix(comma + 1);
    }
    std::string text;
    for (std::size_t i = 0; i < event.size(); ++i) {
        const char c = event[i];
        if (c == '{') {
            // A brace that is not closed drops the rest of the event.
            const std::size_t close = event.find('}', i);
            if (close == std::string_view::npos)
                break;
            i = close;
        } else if (c == '\\' && i + 1 < event.size() && (event[i + 1] == 'N' || event[i + 1] == 'n')) {
            text += '\n';
            ++i;
        } else if (c == '\\' && i + 1 < event.size() && event[i + 1] == 'h') {
            text += ' ';
            ++i;
        } else if (c != '\r') {
            text += c;
        }
    }
    // Trailing breaks and spaces would add blank lines below the text or shift it when centred.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return Utf8ToWide(text);
}

HRESULT ReadSubtitleCues(const std::wstring& path, std::vector<SubtitleCue>* cues)
{
    // Cleared first, so that a failure never leaves the cues of an earlier file.
    cues->clear();
    const std::string utf8 = WideToUtf8(path);
    if (utf8.empty() || utf8.front() != '/')
        return E_INVALIDARG;
    HRESULT hr = LoadFfmpeg();
    if (FAILED(hr))
        return hr;
    UniqueFd file;
    hr = OpenRegularFile(utf8, &file);
    if (FAILED(hr))
        return hr;
    // Locals are destroyed in reverse order: format goes before io, and both before file, whose
    // descriptor the callbacks use.
    AvIoContextPtr io;
    AvFormatContextPtr format;
    const MediaInputReader reader{&file, ReadCueFile, SeekCueFile, NeverInterrupted};
    hr = OpenMediaReader(utf8, reader, &io, &format);
    if (FAILED(hr))
        return hr;

    const FfmpegApi& av = Ffmpeg();
    const AVCodec* codec = nullptr;
    const int stream = av.av_find_best_stream(format.get(), AVMEDIA_TYPE_SUBTITLE, -1, -1, &codec, 0);
    if (stream < 0 || !codec)
        return E_FAIL;
    AvCodecContextPtr decoder(av.avcodec_alloc_context3(codec));
    if (!decoder)
        return E_OUTOFMEMORY;
    if (av.avcodec_parameters_to_context(decoder.get(), format->streams[stream]->codecpar) < 0)
        return E_FAIL;
    // Tells the decoder the unit of the packets' times; it has to be set before the decoder is
    // opened.
    decoder->pkt_timebase = format->streams[stream]->time_base;
    if (av.avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return E_FAIL;
    DecodeCues(*format, stream, *decoder, cues);
    // Stable, so cues that start together keep their order in the file.
    std::stable_sort(cues->begin(), cues->end(),
                     [](const SubtitleCue& a, const SubtitleCue& b) { return a.start < b.start; });
    return S_OK;
}

// A cue shows from start up to but not including stop, and cues that overlap are joined line by
// line. With cues 0 to 30 and 20 to 50, time 25 gives both texts and time 30 only the second. The
// first cue that starts later ends the search, which needs the list sorted by start.
std::wstring CueTextAt(const std::vector<SubtitleCue>& cues, std::int64_t time)
{
    std::wstring text;
    for (const SubtitleCue& cue : cues) {
        if (cue.start > time)
            break;
        if (time < cue.stop) {
            if (!text.empty())
                text += L'\n';
            text += cue.text;
        }
    }
    return text;
}
