#pragma once
// Incremental HTTP/1.x parsing on llhttp, for a stream of requests or responses.
// Feed stops after the head of a message (HeadComplete: the caller may check limits
// or answer "100 Continue") and after a whole message (MessageComplete: the caller
// takes the message and calls Next before feeding the bytes that follow). Bodies
// sent chunked arrive decoded. Refused: lower-case or unknown methods, lines ending
// in LF alone, Content-Length together with Transfer-Encoding, chunk data not followed
// by CR LF, a request whose transfer coding is anything but "chunked" alone
// (UnknownTransferCoding), a head longer than maxHeadBytes (HeadTooLarge) and a body
// longer than maxBodyBytes or a Content-Length beyond 64 bits (BodyTooLarge; 0 means
// no limit, for callers that consume the body as it grows).
#include "platform/microstack/HttpMessage.h"

#include <cstddef>
#include <memory>

class HttpParser {
public:
    enum class Kind { Request, Response };
    enum class Result {
        NeedMore,
        HeadComplete,
        MessageComplete,
        Error,
        HeadTooLarge,
        BodyTooLarge,
        UnknownTransferCoding
    };

    HttpParser(Kind kind, std::size_t maxHeadBytes, std::size_t maxBodyBytes);
    ~HttpParser();
    HttpParser(const HttpParser&) = delete;
    HttpParser& operator=(const HttpParser&) = delete;

    // *consumed gets the bytes used; after an error the parser stays failed.
    Result Feed(const char* data, std::size_t length, std::size_t* consumed);
    // End of stream: completes a message that runs until the close.
    Result Finish();
    // Starts the next message on the same stream.
    void Next();

    // The message so far; whole after MessageComplete. The caller may take bytes
    // from the front of its body as it grows.
    HttpMessage& Message() { return message_; }
    bool IsHeadComplete() const { return headComplete_; }
    bool HasStarted() const { return started_; }
    // Whether the connection may carry another message after this one.
    bool KeepAlive() const;
    // Right after HeadComplete: the body length the head announced; -1 without
    // Content-Length, the largest long long for a length beyond it.
    long long ContentLength() const;

private:
    struct Callbacks;
    struct State;

    Result Execute(const char* data, std::size_t length, std::size_t* consumed);
    // Checks the bytes that must end the last chunk's data; false at one that differs.
    bool CheckChunkEnd(const char* data, std::size_t length);

    std::unique_ptr<State> state_;
    HttpMessage message_;
    std::size_t maxHeadBytes_;
    std::size_t maxBodyBytes_;
    std::size_t headBytes_ = 0;
    bool started_ = false;
    bool headComplete_ = false;
    bool messageComplete_ = false;
    bool failed_ = false;
    bool inValue_ = false;
    bool bodyTooLarge_ = false;
    bool unknownTransferCoding_ = false;
    // Bytes of the CR LF after a chunk's data not yet checked.
    std::size_t chunkEndLeft_ = 0;
};

// Parses one datagram (SSDP) as a whole request or response, chosen by its first
// bytes; false when it does not parse as one complete message.
bool ParseHttpDatagram(const char* data, std::size_t length, HttpMessage& message);
