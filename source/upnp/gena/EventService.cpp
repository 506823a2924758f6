/*
 * Maps a request path to its event service by case-sensitive comparison, so a trailing slash or a
 * query string gives none.
 */
#include "upnp/gena/EventService.h"

std::optional<EventService> EventServiceFromPath(std::string_view path)
{
    if (path == "/ConnectionManager/event")
        return EventService::ConnectionManager;
    if (path == "/ContentDirectory/event")
        return EventService::ContentDirectory;
    if (path == "/PersonalVideoRecorder/event")
        return EventService::PersonalVideoRecorder;
    return std::nullopt;
}
