/*
 * Sorts discovery messages into leaving, new and known devices. A new device gets two empty table
 * entries, under its location and its name, which hold off further fetches until the description
 * is in; OnDescriptionResponse then passes the body to ProcessDescription, or DescriptionFailed
 * clears the entries. A known device has its lifetime armed again, or a check scheduled when it
 * announces itself from another location.
 */
#include "upnp/control/UpnpControlPoint.h"

#include "common/TraceLog.h"
#include "platform/microstack/TextHelpers.h"
#include "platform/text/Utf.h"

#include <arpa/inet.h>

namespace {

// A NOTIFY at another location within this time of the last confirmation is ignored;
// a move is checked again after the second delay.
constexpr ULONGLONG MoveQuietSeconds = 10;
constexpr ULONGLONG MoveCheckSeconds = 7;
constexpr std::intptr_t ExpiryMark = 0;
constexpr std::intptr_t MoveMark = 1;

} // namespace

void UpnpControlPoint::OnDiscovery(const DiscoveryMessage& message)
{
    if (shutDown_)
        return;
    if (!message.alive) {
        GetTraceLog().Info2(L"UPnP: device leaves, ", Utf8ToWide(message.name).c_str());
        UpnpDevice* record = deviceTable_.Find(message.name);
        if (!record)
            return;
        // A byebye for an embedded device takes down the whole tree. The release comes last
        // because it may free the root.
        UpnpDevice* root = record->Root();
        lifetime_->Remove(root);
        RemoveDevice(root);
        ReleaseTableReference(root);
        return;
    }
    if (message.maxAge == 0)
        return;
    if (!deviceTable_.Contains(message.location) && !deviceTable_.Contains(message.name)) {
        GetTraceLog().Info2(L"UPnP: Found new device, ", Utf8ToWide(message.name).c_str());
        GetTraceLog().Info2(L"UPnP: Location, ", Utf8ToWide(message.location).c_str());
        // Entered before the fetch, since a location that SplitUrl rejects reaches
        // DescriptionFailed at once, which must find the entries to clear them.
        deviceTable_.Set(message.location, nullptr);
        deviceTable_.Set(message.name, nullptr);
        FetchDescription(message);
        return;
    }
    // Null also while the description is still on its way. Search answers for a known device
    // change nothing.
    UpnpDevice* record = deviceTable_.Find(message.name);
    if (!record || message.kind != DiscoveryKind::Notify)
        return;
    UpnpDevice* root = record->Root();
    const ULONGLONG now = NowSeconds();
    if (root->location == message.location) {
        root->lastConfirmed = now;
        ArmLifetime(root, message.maxAge, ExpiryMark);
    } else if (now - root->lastConfirmed > MoveQuietSeconds) {
        // If the last confirmation was at second 100, a new location is ignored up to 110 and
        // taken at 111, with the check due at 118. Moving lastConfirmed keeps repeats of the
        // announcement from postponing that check.
        root->lastConfirmed = now;
        root->pendingLocation = message.location;
        ArmLifetime(root, MoveCheckSeconds, MoveMark);
    }
}

void UpnpControlPoint::FetchDescription(const DiscoveryMessage& message)
{
    UrlParts parts;
    if (!SplitUrl(message.location, parts)) {
        DescriptionFailed(message);
        return;
    }
    auto self = shared_from_this();
    // The message is captured by value, as the caller's may be gone when the answer comes.
    webClient_->QueueRequest(inet_addr(parts.host.c_str()), parts.port,
                             BuildRequest(parts.host, parts.port, parts.path, "GET"),
                             [self, message](WebResponseCall& call) { self->OnDescriptionResponse(call, message); });
}

void UpnpControlPoint::OnDescriptionResponse(WebResponseCall& call, const DiscoveryMessage& request)
{
    const std::size_t size = call.end - call.begin;
    if (!call.done) {
        if (size > MaxDescriptionBytes) {
            call.pause = true;
            DescriptionFailed(request);
        }
        return;
    }
    if (!call.head || call.head->status != 200 || size > MaxDescriptionBytes) {
        DescriptionFailed(request);
        return;
    }
    DescriptionSource source;
    source.location = request.location;
    source.localAddress = call.localAddress;
    source.remoteAddress = call.peerAddress;
    source.maxAge = request.maxAge;
    ProcessDescription(std::string_view(call.body + call.begin, size), source);
}

// The next announcement of the server fetches the description again.
void UpnpControlPoint::DescriptionFailed(const DiscoveryMessage& request)
{
    GetTraceLog().Info2(L"UPnP: description request failed, ", Utf8ToWide(request.location).c_str());
    if (shutDown_)
        return;
    // Only empty entries go, so a record entered meanwhile keeps its place.
    deviceTable_.EraseIfEmpty(request.location);
    deviceTable_.EraseIfEmpty(request.name);
}
