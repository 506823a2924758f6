#pragma once
// The three services whose events the device offers, and their event paths.
#include <cstddef>
#include <optional>
#include <string_view>

enum class EventService { ConnectionManager, ContentDirectory, PersonalVideoRecorder };

inline constexpr std::size_t EventServiceCount = 3;

// "/ConnectionManager/event", "/ContentDirectory/event" or "/PersonalVideoRecorder/event",
// compared whole and exactly; none for any other path.
std::optional<EventService> EventServiceFromPath(std::string_view path);
