/*
 * Plays misbehaving neighbours for the page tests on loopback: a socket that accepts connections
 * and stays silent, and a media server that announces itself over SSDP, describes its services and
 * answers Browse with huge, malformed or unending lists. A client hears the announcement, fetches
 * the description, then posts SOAP requests, which Answer sorts by path and action. Browse
 * requests are recorded before they are answered, so a test can compare what was asked with what
 * the page shows. The recorded requests, the progress of unending answers and their sender threads
 * are shared between threads under lock_.
 */
#include "HostileServerHelpers.h"

#include "platform/net/TcpSocket.h"
#include "platform/net/UdpSocket.h"
#include "support/PrivateNetwork.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

namespace hostile_peer {

namespace {

constexpr const char* kContentDirectory = "urn:schemas-upnp-org:service:ContentDirectory:1";
constexpr const char* kConnectionManager = "urn:schemas-upnp-org:service:ConnectionManager:1";
constexpr const char* kControlPath = "/cds/control";
constexpr const char* kMinimalScpd =
    "<?xml version=\"1.0\"?><scpd><actionList><action><name>Browse</name></action></actionList></scpd>";
// Track and Folder use the dc and upnp prefixes declared here. The root element is left open:
// BrowseResult closes it, while the unending answer never does.
constexpr const char* kDidlStart = "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                                   "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                                   "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";
// The body bytes an endless answer sends at a time, and the pause after each.
constexpr std::size_t kEndlessPiece = 64 * 1024;
// At 64 KiB for each pause an answer grows by at most about 6.5 MB a second, which bounds how far
// the sender can run ahead before its reader closes.
constexpr auto kEndlessPause = std::chrono::milliseconds(10);

// The text of one argument element of a SOAP request body; empty when it is missing.
std::string Argument(const std::string& body, const std::string& name)
{
    // Matches the bare tag, so an element with a prefix or attributes counts as missing.
    const std::size_t start = body.find("<" + name + ">");
    const std::size_t end = body.find("</" + name + ">");
    if (start == std::string::npos || end == std::string::npos || end < start)
        return {};
    // The 2 stands for the angle brackets of the opening tag. In "<ObjectID>big</ObjectID>" start
    // is 0 and end is 13, so the text begins at 10 and is 13 - 0 - 8 - 2 = 3 characters long:
    // "big".
    return body.substr(start + name.size() + 2, end - start - name.size() - 2);
}

unsigned long Number(const std::string& text)
{
    // Text without leading digits gives 0, so a missing RequestedCount reads as 0, which the big
    // folder takes as a request for everything.
    return std::strtoul(text.c_str(), nullptr, 10);
}

// The action name of a SOAPACTION value "type#Action", quoted or not.
std::string ActionOf(const HttpMessage& request)
{
    const std::string* header = request.FindHeader("SOAPACTION");
    if (!header || header->find('#') == std::string::npos)
        return {};
    // A leading quote goes away with the service type, so just the closing one is left to strip:
    // "type#Browse" in quotes becomes Browse.
    std::string name = header->substr(header->find('#') + 1);
    if (!name.empty() && name.back() == '"')
        name.pop_back();
    return name;
}

// The DIDL document travels as text inside the SOAP Result element, so its markup has to be
// escaped once as a whole. Working character by character keeps the ampersands it writes from
// being escaped again.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 4);
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

// The envelope up to the action's arguments.
std::string EnvelopeStart(const std::string& action)
{
    // Kept apart from Envelope because the unending answer needs an envelope that is opened and
    // never closed.
    return std::string("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                       "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:")
        + action + "Response xmlns:u=\"" + kContentDirectory + "\">";
}

std::string Envelope(const std::string& action, const std::string& arguments)
{
    return EnvelopeStart(action) + arguments + "</u:" + action + "Response></s:Body></s:Envelope>";
}

// Derives the service's URLs from the prefix. "cds" gives /cds/control, which must stay equal to
// kControlPath or Browse requests would fall through to the 412 answer.
std::string Service(const std::string& type, const std::string& prefix)
{
    return "<service><serviceType>" + type + "</serviceType><serviceId>urn:upnp-org:serviceId:" + prefix
        + "</serviceId><SCPDURL>/" + prefix + ".xml</SCPDURL><controlURL>/" + prefix
        + "/control</controlURL><eventSubURL>/" + prefix + "/event</eventSubURL></service>";
}

// Title and URL go in as they are; the escaping applied later to the whole DIDL is for the SOAP
// layer and does not protect markup inside a title.
std::string Track(const std::string& id, const std::string& parent, const std::string& title, const std::string& url)
{
    return "<item id=\"" + id + "\" parentID=\"" + parent + "\" restricted=\"1\"><dc:title>" + title
        + "</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class><upnp:artist>Neighbour</upnp:artist>"
        + "<upnp:album>Endless</upnp:album><res protocolInfo=\"http-get:*:audio/mpeg:*\">" + url + "</res></item>";
}

std::string Folder(const std::string& id, const std::string& title)
{
    return "<container id=\"" + id + "\" parentID=\"0\" restricted=\"1\"><dc:title>" + title
        + "</dc:title><upnp:class>object.container.storageFolder</upnp:class></container>";
}

} // namespace

std::string LongTitle()
{
    std::string title;
    while (title.size() < kLongTitleBytes)
        title += "Long title ";
    // The loop adds 11 bytes at a time and can overshoot by up to 10. Cutting to the exact size
    // gives the server and the test's expected row the same string.
    title.resize(kLongTitleBytes);
    return title;
}

StalledSocket::StalledSocket()
{
    std::uint16_t port = 0;
    // Port 0 lets the system pick a free port, which is then read back for Url. On failure no
    // thread is started, which is why the destructor checks joinable.
    if (FAILED(ListenTcp(htonl(INADDR_LOOPBACK), 0, 16, listener_))
        || !LocalAddressOf(listener_.Get(), nullptr, &port))
        return;
    port_ = port;
    // Started last, since Run uses the listener at once.
    thread_ = std::thread([this] { Run(); });
}

StalledSocket::~StalledSocket()
{
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

std::string StalledSocket::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void StalledSocket::Run()
{
    while (!stop_) {
        pollfd entry{listener_.Get(), POLLIN, 0};
        // The 50 ms limit lets the loop look at stop_ again, so the destructor's join does not
        // hang when nobody connects.
        if (poll(&entry, 1, 50) != 1)
            continue;
        std::uint32_t peer = 0;
        if (UniqueFd connection = AcceptTcp(listener_.Get(), &peer); connection.Get() >= 0) {
            // Keeping the descriptor holds the connection open, so the client sees neither data
            // nor a close. Dropping it here would end the load with an error instead of stalling
            // it.
            held_.push_back(std::move(connection));
            // Raised after the connection is stored, so a test that sees the count knows the
            // connection is being held.
            ++accepted_;
        }
    }
}

HostileMediaServer::HostileMediaServer(std::string friendlyName, std::string udn, bool greedy, std::string stalledBase)
        : friendlyName_(std::move(friendlyName)),
          udn_(std::move(udn)),
          greedy_(greedy),
          stalledBase_(std::move(stalledBase))
{
    // Set before the announcer starts, because the first announcement may bring a request for the
    // description straight away.
    server.handler->onRequest = [this](WebConnection& connection, const HttpMessage& request) {
        Answer(connection, request);
    };
    announcer_ = std::thread([this] { Announce(); });
}

HostileMediaServer::~HostileMediaServer()
{
    std::vector<std::thread> senders;
    {
        // Answer checks stop_ and adds senders under this same lock, so after the swap no further
        // sender can appear that nobody joins.
        std::lock_guard hold(lock_);
        stop_ = true;
        senders.swap(endlessSenders_);
    }
    announcer_.join();
    // Joined with the lock released: a sender takes lock_ to record its progress, and waiting for
    // it while holding the lock would deadlock.
    for (std::thread& sender : senders)
        sender.join();
}

std::vector<std::pair<unsigned long, unsigned long>> HostileMediaServer::Browses(const std::string& objectId)
{
    std::lock_guard hold(lock_);
    // An object never browsed yields an empty list; the lookup adds an empty entry for it, which
    // is why it needs the lock even though it looks like a read.
    return browses_[objectId];
}

std::vector<std::pair<std::size_t, bool>> HostileMediaServer::EndlessAnswers()
{
    std::lock_guard hold(lock_);
    return endless_;
}

std::string HostileMediaServer::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(server.Port()) + path;
}

void HostileMediaServer::Announce()
{
    // Runs before the first datagram, as the announcements go to the multicast group that real
    // control points listen to.
    AbortUnlessPrivateNetwork();
    UniqueFd socket;
    // Without a socket the thread ends and the server stays unannounced, though it still answers
    // requests.
    if (FAILED(OpenUdp(htonl(INADDR_LOOPBACK), 0, socket)))
        return;
    // Sends the multicast out through loopback rather than the interface the routing table would
    // choose.
    SetMulticastInterface(socket.Get(), htonl(INADDR_LOOPBACK));
    while (!stop_) {
        for (const std::string type : {"upnp:rootdevice", "urn:schemas-upnp-org:device:MediaServer:1"}) {
            const std::string notify = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nCACHE-CONTROL: max-age=1800"
                                       "\r\nLOCATION: "
                + Url("/description.xml") + "\r\nNT: " + type
                + "\r\nNTS: ssdp:alive\r\nSERVER: Linux UPnP/1.0 Neighbour/1\r\nUSN: uuid:" + udn_ + "::" + type
                + "\r\n\r\n";
            SendDatagram(socket.Get(), notify.data(), notify.size(), inet_addr("239.255.255.250"), 1900);
        }
        // Repeats the announcements about every 500 ms, so a client that starts listening late
        // still hears one. Waiting in ten short steps keeps the destructor from waiting out the
        // whole interval.
        for (int wait = 0; wait < 10 && !stop_; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Builds the arguments of a Browse response. An unknown object gives an empty list with both
// counts 0, and just the big folder heeds start and count.
std::string HostileMediaServer::BrowseResult(const std::string& objectId, unsigned long start,
                                             unsigned long count) const
{
    std::string didl = kDidlStart;
    unsigned long total = 0;
    unsigned long returned = 0;
    if (objectId == "0") {
        total = returned = 5;
        didl += Folder("big", "Big") + Folder("stalled", "Stalled") + Folder("long", "Long Title")
            + Folder("bad", "Bad Bytes") + Folder("endless", "Endless");
    } else if (objectId == "long" || objectId == "bad") {
        total = returned = 3;
        // C3 opens a two-byte UTF-8 sequence but 28 cannot continue one, and FF never occurs in
        // UTF-8. The sound track before it lets a test see what was read up to the bad bytes.
        const std::string odd = objectId == "long" ? LongTitle() : "Bad \xC3\x28 \xFF Bytes";
        didl += Track(objectId + "1", objectId, "Before", Url("/" + objectId + "/1.mp3"))
            + Track(objectId + "2", objectId, odd, Url("/" + objectId + "/2.mp3"))
            + Track(objectId + "3", objectId, "After", Url("/" + objectId + "/3.mp3"));
    } else if (objectId == "stalled") {
        total = returned = 2;
        didl += Track("s1", "stalled", "Stall One", stalledBase_ + "/one.mp3")
            + Track("s2", "stalled", "Stall Two", stalledBase_ + "/two.mp3");
    } else if (objectId == "big") {
        total = kBigFolder;
        const unsigned long first = greedy_ ? 0 : start;
        // With 100,000 tracks, start 99,950 and count 100 end at 100,000 and return 50 tracks; a
        // start past the end returns none. The greedy server ignores both numbers and sends the
        // whole folder.
        const unsigned long end = greedy_ || count == 0 ? kBigFolder : std::min(kBigFolder, start + count);
        for (unsigned long at = first; at < end; ++at, ++returned) {
            const std::string number = std::to_string(at);
            didl += Track("b" + number, "big", "Track " + number, Url("/big/" + number + ".mp3"));
        }
    }
    didl += "</DIDL-Lite>";
    // TotalMatches stays the size of the whole folder even when one page is returned, which tells
    // the client there is more to ask for.
    return "<Result>" + Escaped(didl) + "</Result><NumberReturned>" + std::to_string(returned)
        + "</NumberReturned><TotalMatches>" + std::to_string(total) + "</TotalMatches><UpdateID>1</UpdateID>";
}

// Writes body text until the reader closes, the limit is reached or the server stops. The answer
// is named by its index in endless_, which stays valid when the vector grows and moves its
// elements.
void HostileMediaServer::SendEndless(UniqueFd socket, std::size_t answer)
{
    std::size_t sent = 0;
    std::string piece;
    while (!stop_ && sent < kEndlessLimit) {
        // Tops up what a partial write left over. Whole phrases are appended and sent bytes cut
        // from the front, so the text runs on unbroken.
        while (piece.size() < kEndlessPiece)
            piece += "Endless title ";
        pollfd entry{socket.Get(), POLLOUT, 0};
        // A reader that stops reading leaves the socket unwritable; the timeout then leads back to
        // the stop_ check. A closed connection also wakes poll, and the send below reports it.
        if (poll(&entry, 1, 50) != 1)
            continue;
        // Without MSG_NOSIGNAL, writing to a connection the reader has closed would raise SIGPIPE
        // and end the test process.
        const ssize_t written = send(socket.Get(), piece.data(), piece.size(), MSG_NOSIGNAL);
        if (written < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (written <= 0) {
            std::lock_guard hold(lock_);
            // Marks the connection as gone, which is how a test learns that the reader gave up.
            endless_[answer].second = true;
            return;
        }
        sent += static_cast<std::size_t>(written);
        piece.erase(0, static_cast<std::size_t>(written));
        {
            std::lock_guard hold(lock_);
            // Counts body bytes from this loop alone; the head sent by Answer is not included.
            endless_[answer].first = sent;
        }
        std::this_thread::sleep_for(kEndlessPause);
    }
    // Never ends the body: holds the connection until the server goes.
    while (!stop_)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void HostileMediaServer::Answer(WebConnection& connection, const HttpMessage& request)
{
    const std::string action = ActionOf(request);
    // Must come before the general .xml branch, which would otherwise answer with the service
    // description.
    if (request.path == "/description.xml") {
        web_test::AnswerRaw(connection,
                            "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><URLBase>" + Url("")
                                + "</URLBase><device><deviceType>urn:schemas-upnp-org:device:MediaServer:1"
                                + "</deviceType><friendlyName>" + friendlyName_
                                + "</friendlyName><modelName>Neighbour</modelName><UDN>uuid:" + udn_
                                + "</UDN><serviceList>" + Service(kContentDirectory, "cds")
                                + Service(kConnectionManager, "cm") + "</serviceList></device></root>");
    } else if (request.path == kControlPath && action == "Browse") {
        const std::string objectId = Argument(request.body, "ObjectID");
        const unsigned long start = Number(Argument(request.body, "StartingIndex"));
        const unsigned long count = Number(Argument(request.body, "RequestedCount"));
        {
            std::lock_guard hold(lock_);
            browses_[objectId].emplace_back(start, count);
        }
        if (objectId != "endless") {
            web_test::AnswerRaw(connection, Envelope(action, BrowseResult(objectId, start, count)));
            return;
        }
        // Declares a body of 10 GiB, so the reader cannot take the answer for complete. It holds
        // one whole track, "Before", then opens a second whose title never ends; the sender's text
        // continues that title and has no markup to escape.
        const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=\"utf-8\"\r\n"
                                 "Content-Length: 10737418240\r\n\r\n"
            + EnvelopeStart(action) + "<Result>"
            + Escaped(kDidlStart + Track("e1", "endless", "Before", Url("/endless/1.mp3"))
                      + "<item id=\"e2\" parentID=\"endless\" restricted=\"1\"><dc:title>");
        // Held across the stop_ check, the new entry and the thread's start, so the destructor
        // either finds this sender in the list or keeps it from starting.
        std::lock_guard hold(lock_);
        if (!stop_ && connection.SendRaw(head, false) == SendResult::Sent) {
            endless_.emplace_back(0, false);
            // The sender gets its own handle to the socket and outlives this call; the lambda is
            // mutable so that it can move the handle on.
            endlessSenders_.emplace_back(
                [this, socket = connection.WaitHandle(), answer = endless_.size() - 1]() mutable {
                    SendEndless(std::move(socket), answer);
                });
        }
    } else if (request.path == kControlPath && (action == "GetSortCapabilities" || action == "GetSearchCapabilities")) {
        // Empty lists tell the client that this server can neither sort nor search.
        const std::string element = action == "GetSortCapabilities" ? "SortCaps" : "SearchCaps";
        web_test::AnswerRaw(connection, Envelope(action, "<" + element + "></" + element + ">"));
    } else if (request.path.ends_with(".xml")) {
        web_test::AnswerRaw(connection, kMinimalScpd);
    } else {
        // Takes whatever is left, such as event subscriptions and control requests to the
        // connection manager.
        connection.SendRaw("HTTP/1.1 412 Precondition Failed\r\nContent-Length: 0\r\n\r\n", true);
    }
}

} // namespace hostile_peer
