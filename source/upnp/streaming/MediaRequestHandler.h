#pragma once
// The handler of the "media" virtual directory, on the server thread: resolves the path
// ("/R<object id><extension>") through the ContentDirectory service to a file or a cached
// picture, opens it and starts the answer. A path that does not resolve, a file that is
// missing, not a regular file or empty, and a stream of size 0 get 404, before any
// other check.
#include "idl/ContentDirectoryService.h"
#include "upnp/streaming/MediaStreamer.h"

#include <memory>
#include <string>

// The streamer to keep as the connection's streaming request, or null when the answer
// is already complete.
std::shared_ptr<MediaStreamer> AnswerMediaRequest(const std::shared_ptr<WebConnection>& connection,
                                                  const HttpMessage& request, const std::string& path,
                                                  IContentDirectoryService* contentDirectory, StreamReader& reader);
