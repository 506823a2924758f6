/*
 * Feeds incoming bytes to llhttp, whose callbacks collect one message and raise flags that Execute
 * turns into a Result. A callback stops llhttp by returning HPE_PAUSED, at the end of the head, of
 * a chunk's data or of the message, or refuses the input with -1. Execute handles the chunk pauses
 * itself and returns to its caller at the other two. Feed adds the limit on the head's size,
 * Finish settles what the end of the stream means, and Next clears the per-message state for the
 * message that follows. ParseHttpDatagram runs the same steps over a single buffer.
 */
#include "platform/microstack/HttpParser.h"

#include "platform/com/AsciiCase.h"
#include "platform/microstack/TextHelpers.h"

#include <llhttp.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

constexpr std::string_view ChunkEnd = "\r\n";

// Whether the Transfer-Encoding headers, if any, name anything but "chunked" alone.
bool HasUnknownTransferCoding(const HttpMessage& message)
{
    // Kept apart from the count so that a header with an empty value is refused too: named is true
    // while codings stays 0. "chunked" gives one coding and passes; "gzip, chunked" gives two and
    // does not.
    bool named = false;
    int codings = 0;
    bool chunked = false;
    for (const HttpHeader& header : message.headers) {
        if (!EqualsIgnoringAsciiCase(header.name, "Transfer-Encoding"))
            continue;
        named = true;
        for (const std::string& piece : SplitString(header.value, ',')) {
            const std::string_view coding = TrimBlanks(piece);
            if (coding.empty())
                continue;
            ++codings;
            chunked = EqualsIgnoringAsciiCase(coding, "chunked");
        }
    }
    return named && (codings != 1 || !chunked);
}

// A Content-Length beyond 64 bits, which llhttp refuses while it reads the head.
bool IsContentLengthOverflow(const llhttp_t* parser)
{
    // llhttp uses the same error number for other faults in a Content-Length, such as a character
    // that is no digit, so the reason text has to tell them apart.
    const char* reason = llhttp_get_error_reason(parser);
    return llhttp_get_errno(parser) == HPE_INVALID_CONTENT_LENGTH && reason != nullptr
        && std::strcmp(reason, "Content-Length overflow") == 0;
}

} // namespace

struct HttpParser::State {
    llhttp_t parser{};
    llhttp_settings_t settings{};
};

struct HttpParser::Callbacks {
    // The constructor stores the parser object in data; copying is deleted, so the pointer stays
    // right for the object's life.
    static HttpParser& Of(llhttp_t* parser) { return *static_cast<HttpParser*>(parser->data); }

    static int MessageBegin(llhttp_t* parser)
    {
        Of(parser).started_ = true;
        return 0;
    }
    // llhttp hands over a text in pieces when it crosses the end of a buffer, so this and the
    // other text callbacks append instead of assigning.
    static int Method(llhttp_t* parser, const char* at, std::size_t length)
    {
        Of(parser).message_.method.append(at, length);
        return 0;
    }
    static int Url(llhttp_t* parser, const char* at, std::size_t length)
    {
        Of(parser).message_.path.append(at, length);
        return 0;
    }
    static int Status(llhttp_t* parser, const char* at, std::size_t length)
    {
        Of(parser).message_.reason.append(at, length);
        return 0;
    }
    static int HeaderField(llhttp_t* parser, const char* at, std::size_t length)
    {
        HttpParser& self = Of(parser);
        // A name after a value starts a new header; a name after a name is the rest of one split
        // between two buffers.
        if (self.inValue_ || self.message_.headers.empty()) {
            self.message_.headers.emplace_back();
            self.inValue_ = false;
        }
        self.message_.headers.back().name.append(at, length);
        return 0;
    }
    static int HeaderValue(llhttp_t* parser, const char* at, std::size_t length)
    {
        HttpParser& self = Of(parser);
        self.inValue_ = true;
        if (!self.message_.headers.empty())
            self.message_.headers.back().value.append(at, length);
        return 0;
    }
    static int HeadersComplete(llhttp_t* parser)
    {
        HttpParser& self = Of(parser);
        self.headComplete_ = true;
        self.message_.versionMajor = llhttp_get_http_major(parser);
        self.message_.versionMinor = llhttp_get_http_minor(parser);
        self.message_.status = self.message_.isRequest ? 0 : llhttp_get_status_code(parser);
        // Only chunked is decoded: a request body in any other coding cannot be read.
        if (self.message_.isRequest && HasUnknownTransferCoding(self.message_)) {
            // Set before the refusal, because llhttp reports only that a callback failed and
            // Execute needs the cause.
            self.unknownTransferCoding_ = true;
            return -1;
        }
        return HPE_PAUSED;
    }
    static int Body(llhttp_t* parser, const char* at, std::size_t length)
    {
        HttpParser& self = Of(parser);
        // Only the bytes still held count, so a caller that takes some from the front makes room.
        // With a limit of 10 and 8 bytes held, a piece of 3 is refused.
        if (self.maxBodyBytes_ != 0 && self.message_.body.size() + length > self.maxBodyBytes_) {
            self.bodyTooLarge_ = true;
            return -1;
        }
        self.message_.body.append(at, length);
        // llhttp skips the two bytes after a chunk's data without looking at them: stop
        // right before them so that Execute checks them.
        if ((parser->flags & F_CHUNKED) != 0 && parser->content_length == 0) {
            // content_length counts down the rest of the current chunk. A chunk split over two
            // reads therefore pauses only at its second piece, where the count reaches zero.
            self.chunkEndLeft_ = ChunkEnd.size();
            return HPE_PAUSED;
        }
        return 0;
    }
    static int MessageComplete(llhttp_t* parser)
    {
        // The pause keeps llhttp from reading on into the next message, which would be mixed into
        // this one.
        Of(parser).messageComplete_ = true;
        return HPE_PAUSED;
    }
};

HttpParser::HttpParser(Kind kind, std::size_t maxHeadBytes, std::size_t maxBodyBytes)
        : state_(std::make_unique<State>()),
          maxHeadBytes_(maxHeadBytes),
          maxBodyBytes_(maxBodyBytes)
{
    llhttp_settings_t& settings = state_->settings;
    // llhttp keeps a pointer to these settings, so they live in State beside the parser.
    llhttp_settings_init(&settings);
    settings.on_message_begin = Callbacks::MessageBegin;
    settings.on_method = Callbacks::Method;
    settings.on_url = Callbacks::Url;
    settings.on_status = Callbacks::Status;
    settings.on_header_field = Callbacks::HeaderField;
    settings.on_header_value = Callbacks::HeaderValue;
    settings.on_headers_complete = Callbacks::HeadersComplete;
    settings.on_body = Callbacks::Body;
    settings.on_message_complete = Callbacks::MessageComplete;
    llhttp_init(&state_->parser, kind == Kind::Request ? HTTP_REQUEST : HTTP_RESPONSE, &settings);
    // Must follow llhttp_init, which clears the whole parser structure, data included.
    state_->parser.data = this;
    message_.isRequest = kind == Kind::Request;
}

// Defined here because State is an incomplete type in the header and unique_ptr needs the whole
// type to delete it.
HttpParser::~HttpParser() = default;

HttpParser::Result HttpParser::Execute(const char* data, std::size_t length, std::size_t* consumed)
{
    *consumed = 0;
    if (failed_)
        return Result::Error;
    std::size_t offset = 0;
    llhttp_errno_t error = HPE_OK;
    for (;;) {
        // Looks at the bytes without using them up: llhttp still gets them and skips them. If the
        // buffer ends first, chunkEndLeft_ carries the rest of the check into the next call.
        if (!CheckChunkEnd(data + offset, length - offset)) {
            failed_ = true;
            return Result::Error;
        }
        error = llhttp_execute(&state_->parser, data + offset, length - offset);
        // A pause with chunkEndLeft_ set comes from Body; any other pause is the end of the head
        // or of the message and leaves the loop.
        if (error != HPE_PAUSED || chunkEndLeft_ == 0)
            break;
        // Paused at the end of a chunk's data: check its line end, then go on.
        offset = static_cast<std::size_t>(llhttp_get_error_pos(&state_->parser) - data);
        llhttp_resume(&state_->parser);
    }
    if (error == HPE_OK) {
        *consumed = length;
        return Result::NeedMore;
    }
    if (error == HPE_PAUSED) {
        *consumed = static_cast<std::size_t>(llhttp_get_error_pos(&state_->parser) - data);
        // Without the resume, the next llhttp_execute would return the same pause again.
        llhttp_resume(&state_->parser);
        // When bytes are left after the head, the caller's next Feed makes this step instead.
        if (!messageComplete_ && *consumed == length) {
            // A message without a body ends at its head: step past the head now, so
            // that it completes without waiting for bytes of the next one.
            const llhttp_errno_t next = llhttp_execute(&state_->parser, data + length, 0);
            if (next == HPE_PAUSED)
                llhttp_resume(&state_->parser);
            else if (next != HPE_OK) {
                failed_ = true;
                return Result::Error;
            }
        }
        return messageComplete_ ? Result::MessageComplete : Result::HeadComplete;
    }
    // The cause is told once, by this call; from then on Execute answers plain Error.
    failed_ = true;
    if (unknownTransferCoding_)
        return Result::UnknownTransferCoding;
    if (bodyTooLarge_ || IsContentLengthOverflow(&state_->parser))
        return Result::BodyTooLarge;
    return Result::Error;
}

bool HttpParser::CheckChunkEnd(const char* data, std::size_t length)
{
    for (std::size_t i = 0; chunkEndLeft_ > 0 && i < length; ++i, --chunkEndLeft_) {
        // With 2 bytes left the index is 0, the CR; with 1 left it is 1, the LF.
        if (data[i] != ChunkEnd[ChunkEnd.size() - chunkEndLeft_])
            return false;
    }
    return true;
}

HttpParser::Result HttpParser::Feed(const char* data, std::size_t length, std::size_t* consumed)
{
    // Read before Execute, which may complete the head. Execute pauses there, so body bytes in the
    // same buffer are not counted as head. With a limit of 100, two calls of 60 head bytes fail at
    // the second.
    const bool wasHeadComplete = headComplete_;
    Result result = Execute(data, length, consumed);
    if (!wasHeadComplete) {
        // Bytes of the head this call used: all of them unless the head ended here.
        headBytes_ += *consumed;
        if (headBytes_ > maxHeadBytes_) {
            failed_ = true;
            return Result::HeadTooLarge;
        }
    }
    return result;
}

HttpParser::Result HttpParser::Finish()
{
    if (failed_)
        return Result::Error;
    const llhttp_errno_t error = llhttp_finish(&state_->parser);
    // Tested before the error, since MessageComplete returns HPE_PAUSED and llhttp_finish passes
    // that on for a message that ends with the stream.
    if (messageComplete_)
        return Result::MessageComplete;
    if (error != HPE_OK && error != HPE_PAUSED) {
        failed_ = true;
        return Result::Error;
    }
    // An end between messages is no error, but one inside a begun message means it was cut short.
    return started_ ? Result::Error : Result::NeedMore;
}

// Keeps the kind, which a fresh HttpMessage would reset to request, and leaves failed_ alone, so a
// failed parser cannot be revived this way.
void HttpParser::Next()
{
    const bool isRequest = message_.isRequest;
    message_ = HttpMessage();
    message_.isRequest = isRequest;
    headBytes_ = 0;
    started_ = headComplete_ = messageComplete_ = inValue_ = false;
}

bool HttpParser::KeepAlive() const
{
    // llhttp judges by the version, the connection headers and whether the body's end can be known
    // without a close.
    return llhttp_should_keep_alive(&state_->parser) != 0;
}

long long HttpParser::ContentLength() const
{
    const std::string* value = message_.FindHeader("Content-Length");
    if (value == nullptr || !headComplete_)
        return -1;
    // llhttp keeps the length unsigned: one beyond the signed range must not wrap.
    constexpr std::uint64_t Largest = std::numeric_limits<long long>::max();
    // llhttp counts this field down while it reads the body, so it equals the announced length
    // only until body bytes are fed.
    const std::uint64_t length = state_->parser.content_length;
    return static_cast<long long>(length > Largest ? Largest : length);
}

bool ParseHttpDatagram(const char* data, std::size_t length, HttpMessage& message)
{
    // More than a UDP datagram can hold, so neither limit turns one away.
    constexpr std::size_t DatagramLimit = 65536;
    const bool isResponse = length >= 5 && std::memcmp(data, "HTTP/", 5) == 0;
    HttpParser parser(isResponse ? HttpParser::Kind::Response : HttpParser::Kind::Request, DatagramLimit,
                      DatagramLimit);
    std::size_t offset = 0;
    for (;;) {
        std::size_t consumed = 0;
        const HttpParser::Result result = parser.Feed(data + offset, length - offset, &consumed);
        offset += consumed;
        if (result == HttpParser::Result::MessageComplete)
            break;
        if (result == HttpParser::Result::NeedMore) {
            // The datagram's end stands for the end of the stream: a response without a
            // Content-Length completes here, while one with fewer body bytes than announced fails.
            if (parser.Finish() != HttpParser::Result::MessageComplete)
                return false;
            break;
        }
        if (result != HttpParser::Result::HeadComplete)
            return false;
    }
    message = std::move(parser.Message());
    return true;
}
