/*
 * Answers one media request: ResolveSource turns the path into an open source with its size and
 * MIME type, and AnswerMediaRequest hands these to MediaStreamer::Start or sends the 404 itself.
 * Each way resolving can fail ends in that same 404.
 */
#include "upnp/streaming/MediaRequestHandler.h"

#include "platform/text/Utf.h"
#include "upnp/streaming/MediaResponseText.h"

namespace {

bool ResolveSource(const std::string& path, IContentDirectoryService* contentDirectory, MediaSource& source,
                   std::string& mimeType)
{
    if (!contentDirectory)
        return false;
    std::wstring filePath;
    std::wstring mime;
    ComPtr<IStream> stream;
    if (FAILED(contentDirectory->ResolveResource(Utf8ToWide(path), &filePath, &stream, &mime)))
        return false;
    mimeType = WideToUtf8(mime);
    // A stream takes precedence over the file path, which is used only when the service returned
    // none.
    if (stream) {
        STATSTG statistics{};
        // STATFLAG_NONAME leaves out the name, which would otherwise be allocated and have to be
        // freed here.
        if (FAILED(stream->Stat(&statistics, STATFLAG_NONAME)) || statistics.cbSize.QuadPart == 0)
            return false;
        source.stream = std::move(stream);
        source.size = statistics.cbSize.QuadPart;
        return true;
    }
    return OpenMediaFile(WideToUtf8(filePath), source);
}

} // namespace

std::shared_ptr<MediaStreamer> AnswerMediaRequest(const std::shared_ptr<WebConnection>& connection,
                                                  const HttpMessage& request, const std::string& path,
                                                  IContentDirectoryService* contentDirectory, StreamReader& reader)
{
    MediaSource source;
    std::string mimeType;
    if (!ResolveSource(path, contentDirectory, source, mimeType)) {
        connection->SendRaw(MediaResponseText::NotFoundAnswer(), true);
        return nullptr;
    }
    // Source and MIME type are moved into the call, so neither may be used here afterwards.
    return MediaStreamer::Start(connection, request, std::move(source), std::move(mimeType), reader,
                                MediaStreamer::FileBlockSize);
}
