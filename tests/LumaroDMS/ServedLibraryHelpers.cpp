/*
 * Fills a library with a shared container of audio items that point at files on disk, and speaks
 * to the server with hand-built HTTP and SOAP text. A typical round wraps an action body in a
 * POST, sends it, reads until the connection ends and picks values out of the answer by plain
 * string search. Resource addresses found that way can be cut down to the path for a further
 * request. The action and service in the body must agree with those in the header, as the two are
 * built separately.
 */
#include "ServedLibraryHelpers.h"

#include "medialib/store/MediaStore.h"
#include "platform/text/Utf.h"
#include "support/LibraryStore.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace dms_test {

namespace {

// Declares the prefixes that the object elements use; ImportObject appends the closing tag.
const std::wstring DidlStart = L"<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                               L"xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                               L"xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\">";

std::string Decode(std::string text)
{
    // The ampersand comes last so that text is decoded by one level only: "&amp;lt;" becomes
    // "&lt;" and not "<".
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [entity, character] : entities) {
        // Searching on from at + 1 skips the character just written, so "&amp;amp;" ends as
        // "&amp;".
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1))
            text.replace(at, std::strlen(entity), character);
    }
    return text;
}

} // namespace

std::int64_t ImportObject(MediaStore& store, std::int64_t parent, const std::wstring& objectElement)
{
    std::int64_t id = -1;
    const std::wstring text = DidlStart + objectElement + L"</DIDL-Lite>";
    return SUCCEEDED(store.ImportDidl(parent, text.c_str(), nullptr, &id)) ? id : -1;
}

// Creates the container under object 0, the root in UPnP's numbering. The result is also -1 when
// only the sharing step fails, although the container has been imported by then.
std::int64_t ImportSharedContainer(MediaStore& store, const std::wstring& title)
{
    const std::int64_t id = ImportObject(store, 0,
                                         L"<container><dc:title>" + title
                                             + L"</dc:title><upnp:class>object.container.storageFolder</upnp:class>"
                                               L"</container>");
    return id >= 0 && SUCCEEDED(store.SetSharingMode(id, TRUE)) ? id : -1;
}

// Title and path go in unescaped, so neither may contain "&" or "<". The res text is the file's
// path, not a URL.
std::wstring AudioItem(const std::string& title, const std::string& path)
{
    return L"<item><dc:title>" + Utf8ToWide(title)
        + L"</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
          L"<res protocolInfo=\"http-get:*:audio/mpeg:*\">"
        + Utf8ToWide(path) + L"</res></item>";
}

bool InstallSuffixes(const std::string& sourceFile)
{
    std::error_code error;
    const char* variable = std::getenv("LUMARO_INSTALL_DIR");
    const std::string install = variable ? variable : "";
    // An unset or empty variable gives false before anything is copied. With the error_code
    // argument a failed copy returns false instead of throwing.
    return !install.empty()
        && std::filesystem::copy_file(sourceFile, install + "/Suffixes.xml",
                                      std::filesystem::copy_options::overwrite_existing, error);
}

// root_ needs its closing slash because names are appended to it directly. container_ is assigned
// last, so a return on the way leaves it at its initial value.
ServedLibrary::ServedLibrary(const DmsFolders& folders, const std::map<std::string, std::string>& files,
                             const std::vector<std::string>& folderNames)
        : root_(folders.DataFolder() + "media/")
{
    std::filesystem::create_directories(root_);
    MediaStore* store = test_support::OpenLibrary(Utf8ToWide(folders.DataFolder()));
    if (!store)
        return;
    const std::int64_t container = ImportSharedContainer(*store, L"Media");
    if (container < 0)
        return;
    for (const auto& [name, bytes] : files) {
        // The temporary stream is closed at the end of this statement, so the bytes are written
        // out before the item is imported.
        std::ofstream(root_ + name, std::ios::binary) << bytes;
        if (ImportObject(*store, container, AudioItem(name, root_ + name)) < 0)
            return;
    }
    // These names become directories, yet are imported as audio items like the files.
    for (const std::string& name : folderNames) {
        std::filesystem::create_directories(root_ + name);
        if (ImportObject(*store, container, AudioItem(name, root_ + name)) < 0)
            return;
    }
    container_ = container;
}

// Returns a connected socket that the caller must close, or -1 with nothing left open.
int SendRequest(const std::string& request, const std::string& address)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(ServerPort);
    inet_pton(AF_INET, address.c_str(), &target.sin_addr);
    // The order matters: connect is skipped when there is no socket. MSG_NOSIGNAL turns a closed
    // peer into an error instead of SIGPIPE, and a short send counts as failure.
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0
        || send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    return fd;
}

std::string Exchange(const std::string& request, const std::string& address)
{
    std::string answer;
    const int fd = SendRequest(request, address);
    if (fd < 0)
        return answer;
    char buffer[65536];
    while (true) {
        pollfd entry{fd, POLLIN, 0};
        // The 20 seconds apply to each wait, not to the whole answer. On a timeout the part
        // received so far is returned.
        if (poll(&entry, 1, 20000) != 1)
            break;
        const ssize_t received = recv(fd, buffer, sizeof buffer, 0);
        if (received <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(received));
    }
    close(fd);
    return answer;
}

std::string SoapRequestText(const std::string& path, const std::string& action, const std::string& body,
                            const std::string& version, bool quoted)
{
    // The service in the SOAPACTION value follows from the path; a path without
    // "ConnectionManager" means ContentDirectory.
    const std::string service =
        path.find("ConnectionManager") != std::string::npos ? "ConnectionManager" : "ContentDirectory";
    const std::string value = "urn:schemas-upnp-org:service:" + service + ":1#" + action;
    return "POST " + path + " " + version + "\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
        + "Content-Type: text/xml; charset=\"utf-8\"\r\nSOAPACTION: " + (quoted ? "\"" + value + "\"" : value)
        + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string ActionBody(const std::string& service, const std::string& action, const std::string& arguments)
{
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:"
        + action + " xmlns:u=\"urn:schemas-upnp-org:service:" + service + ":1\">" + arguments + "</u:" + action
        + "></s:Body></s:Envelope>";
}

// Non-empty arguments replace the whole argument list, and objectId and flag are then ignored.
std::string BrowseBody(const std::string& objectId, const std::string& flag, const std::string& arguments)
{
    return ActionBody("ContentDirectory", "Browse",
                      arguments.empty() ? "<ObjectID>" + objectId + "</ObjectID><BrowseFlag>" + flag
                              + "</BrowseFlag><Filter>*</Filter><StartingIndex>0</StartingIndex>"
                                "<RequestedCount>0</RequestedCount><SortCriteria></SortCriteria>"
                                        : arguments);
}

std::string ElementText(const std::string& xml, const std::string& name)
{
    const std::size_t open = xml.find("<" + name + ">");
    if (open == std::string::npos)
        return {};
    // The 2 covers "<" and ">": for "Result" found at 10 the text starts at 18. Only a tag without
    // attributes matches.
    const std::size_t start = open + name.size() + 2;
    const std::size_t end = xml.find("</" + name + ">", start);
    return end == std::string::npos ? std::string() : Decode(xml.substr(start, end - start));
}

std::vector<std::string> ResourceUrls(const std::string& didl)
{
    std::vector<std::string> urls;
    for (std::size_t at = didl.find("<res"); at != std::string::npos; at = didl.find("<res", at + 1)) {
        // Starting behind the ">" skips the attributes of the res tag. Decode then undoes the
        // escaping inside the DIDL, one level below that removed by ElementText.
        const std::size_t start = didl.find('>', at) + 1;
        urls.push_back(Decode(didl.substr(start, didl.find("</res>", start) - start)));
    }
    return urls;
}

std::string UrlPath(const std::string& url)
{
    const std::size_t hostStart = url.find("//");
    const std::size_t path = hostStart == std::string::npos ? std::string::npos : url.find('/', hostStart + 2);
    return path == std::string::npos ? std::string() : url.substr(path);
}

} // namespace dms_test
