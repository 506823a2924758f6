#pragma once
// What a peer on the network may write into the library: a "res" or
// "upnp:albumArtURI" value names a file that the media server later streams, so a
// peer may only give http or https URLs there, never a local path.
#include "medialib/didl/MediaElement.h"

#include <memory>
#include <vector>

namespace PeerElementCheck {

// False when the element is a "res" or "upnp:albumArtURI" whose value is not an http
// or https URL. A null element passes.
bool IsAllowed(const MediaElement* element);
// False when one of the elements is not allowed.
bool AreAllowed(const std::vector<std::unique_ptr<MediaElement>>& elements);

}
