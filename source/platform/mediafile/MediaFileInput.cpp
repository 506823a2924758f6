#include "platform/mediafile/MediaFileState.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/mediafile/AvResult.h"
#include "platform/mediafile/MediaInput.h"

namespace {

constexpr int kReadBufferBytes = 64 * 1024;
// Enough for the headers of every common format; a file needs no more to be recognised.
constexpr int kFormatProbeBytes = 1 << 20;
constexpr std::int64_t kStreamProbeBytes = 2 * 1024 * 1024;
constexpr std::int64_t kAnalyseMicroseconds = AV_TIME_BASE;

constexpr int kFirstProbeBytes = 2048;

// Demuxers whose job is to open other files, URLs or programs.
constexpr std::array<std::string_view, 11> kRefusedFormats = {
    "concat", "hls", "dash", "imf", "image2", "sdp", "rtsp", "rtp", "webm_dash_manifest", "avisynth", "vapoursynth"};

bool IsRefusedFormat(std::string_view names)
{
    while (!names.empty()) {
        const size_t comma = names.find(',');
        const std::string_view name = names.substr(0, comma);
        for (std::string_view refused : kRefusedFormats) {
            if (name == refused)
                return true;
        }
        names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    }
    return false;
}

int ReadFile(void* opaque, std::uint8_t* buffer, int size)
{
    auto* state = static_cast<MediaFile::State*>(opaque);
    if (state->Expired())
        return AVERROR_EXIT;
    for (;;) {
        const ssize_t read = ::read(state->file.Get(), buffer, static_cast<size_t>(size));
        if (read > 0)
            return static_cast<int>(read);
        if (read == 0)
            return AVERROR_EOF;
        if (errno != EINTR)
            return AVERROR(errno);
    }
}

std::int64_t SeekFile(void* opaque, std::int64_t offset, int whence)
{
    auto* state = static_cast<MediaFile::State*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat status {};
        return ::fstat(state->file.Get(), &status) == 0 ? status.st_size : AVERROR(errno);
    }
    const off_t position = ::lseek(state->file.Get(), offset, whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : position;
}

int IsPastDeadline(void* opaque)
{
    return static_cast<MediaFile::State*>(opaque)->Expired() ? 1 : 0;
}

// Every nested open (playlist entries, segments, external references) is refused.
int RefuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// The size of the ID3v2 tag at the front of the header bytes (footer included), or 0.
std::int64_t Id3v2Length(const std::uint8_t* header)
{
    if (header[0] != 'I' || header[1] != 'D' || header[2] != '3'
        || ((header[6] | header[7] | header[8] | header[9]) & 0x80))
        return 0;
    const std::int64_t size = (header[6] << 21) | (header[7] << 14) | (header[8] << 7) | header[9];
    return 10 + size + ((header[5] & 0x10) ? 10 : 0);
}

// The demuxer named for the file's extension whose test scores best, or null.
const AVInputFormat* ProbeByExtension(const AVProbeData& data, int* score)
{
    const AVInputFormat* best = nullptr;
    *score = 0;
    void* iterator = nullptr;
    while (const AVInputFormat* format = Ffmpeg().av_demuxer_iterate(&iterator)) {
        if (!format->read_probe || (format->flags & AVFMT_NOFILE) || !format->extensions
            || !Ffmpeg().av_match_ext(data.filename, format->extensions))
            continue;
        const int formatScore = format->read_probe(&data);
        if (formatScore > *score) {
            *score = formatScore;
            best = format;
        }
    }
    return best;
}

// FFmpeg's own probe grows its buffer from the start of the file and runs every
// demuxer's test over the whole buffer at each step, so a large cover picture in an
// ID3v2 tag costs a millisecond, and every file pays for some 300 tests. Here the
// steps grow past an ID3v2 tag only, and the demuxers named for the file's
// extension are asked first. Null when that does not settle the format.
const AVInputFormat* ProbeFormat(AVIOContext* io, const std::string& path)
{
    std::uint8_t header[10];
    const int headerRead = Ffmpeg().avio_read(io, header, sizeof header);
    const std::int64_t tagLength = headerRead == sizeof header ? Id3v2Length(header) : 0;
    const AVInputFormat* format = nullptr;
    if (Ffmpeg().avio_seek(io, tagLength, SEEK_SET) == tagLength) {
        std::vector<std::uint8_t> bytes;
        int have = 0;
        for (int size = kFirstProbeBytes; size <= kFormatProbeBytes && !format; size *= 2) {
            bytes.resize(static_cast<size_t>(size) + AVPROBE_PADDING_SIZE);
            const int read = Ffmpeg().avio_read(io, bytes.data() + have, size - have);
            if (read <= 0)
                break;
            have += read;
            std::fill(bytes.begin() + have, bytes.end(), 0);
            AVProbeData data{};
            data.filename = path.c_str();
            data.buf = bytes.data();
            data.buf_size = have;
            int score = 0;
            const AVInputFormat* probed = ProbeByExtension(data, &score);
            if (score <= AVPROBE_SCORE_RETRY)
                probed = Ffmpeg().av_probe_input_format3(&data, 1, &score);
            if (score > AVPROBE_SCORE_RETRY)
                format = probed;
        }
    }
    Ffmpeg().avio_seek(io, 0, SEEK_SET);
    return format;
}

// Damaged or unknown data is E_FAIL whatever code FFmpeg picked for it.
HRESULT OpenFailure(const MediaInputReader& reader, int error)
{
    if (reader.interrupted(reader.opaque))
        return E_ABORT;
    return error == AVERROR(ENOMEM) ? E_OUTOFMEMORY : E_FAIL;
}

} // namespace

HRESULT OpenMediaReader(const std::string& name, const MediaInputReader& reader, AvIoContextPtr* io,
                        AvFormatContextPtr* format)
{
    auto* buffer = static_cast<unsigned char*>(Ffmpeg().av_malloc(kReadBufferBytes));
    if (!buffer)
        return E_OUTOFMEMORY;
    io->reset(
        Ffmpeg().avio_alloc_context(buffer, kReadBufferBytes, 0, reader.opaque, reader.read, nullptr, reader.seek));
    if (!*io) {
        Ffmpeg().av_free(buffer);
        return E_OUTOFMEMORY;
    }

    const AVInputFormat* probed = ProbeFormat(io->get(), name);
    if (!probed) {
        const int error =
            Ffmpeg().av_probe_input_buffer2(io->get(), &probed, name.c_str(), nullptr, 0, kFormatProbeBytes);
        if (error < 0)
            return OpenFailure(reader, error);
    }
    if (IsRefusedFormat(probed->name))
        return E_FAIL;

    AVFormatContext* context = Ffmpeg().avformat_alloc_context();
    if (!context)
        return E_OUTOFMEMORY;
    context->pb = io->get();
    context->interrupt_callback = {reader.interrupted, reader.opaque};
    context->io_open = RefuseNestedOpen;
    context->probesize = kStreamProbeBytes;
    context->max_analyze_duration = kAnalyseMicroseconds;
    AVDictionary* options = nullptr;
    Ffmpeg().av_dict_set(&options, "protocol_whitelist", "file", 0);
    // The open frees the context when it fails.
    const int error = Ffmpeg().avformat_open_input(&context, name.c_str(), probed, &options);
    Ffmpeg().av_dict_free(&options);
    if (error < 0)
        return OpenFailure(reader, error);
    format->reset(context);
    return S_OK;
}

HRESULT OpenRegularFile(const std::string& path, UniqueFd* file)
{
    // Without O_NONBLOCK the open of a FIFO would wait for a writer.
    UniqueFd opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!opened)
        return HResultFromAvError(AVERROR(errno));
    struct stat status {};
    if (::fstat(opened.Get(), &status) != 0)
        return HResultFromAvError(AVERROR(errno));
    if (!S_ISREG(status.st_mode))
        return E_INVALIDARG;
    *file = std::move(opened);
    return S_OK;
}

HRESULT OpenMediaInput(const std::string& path, MediaFile::State& state)
{
    if (path.empty() || path.front() != '/')
        return E_INVALIDARG;
    HRESULT hr = state.ffmpeg.Take();
    if (FAILED(hr))
        return hr;
    hr = OpenRegularFile(path, &state.file);
    if (FAILED(hr))
        return hr;
    return OpenMediaReader(path, {&state, ReadFile, SeekFile, IsPastDeadline}, &state.io, &state.format);
}
