/*
 * Builds HTTP messages and turns them into the text sent on the wire. Headers stay in the order
 * added, duplicates included, and Write adds none of its own, so a length header has to come from
 * the caller.
 */
#include "platform/microstack/HttpMessage.h"

#include "platform/com/AsciiCase.h"

#include <algorithm>

HttpMessage HttpMessage::Request(std::string method, std::string path)
{
    HttpMessage message;
    message.method = std::move(method);
    message.path = std::move(path);
    return message;
}

HttpMessage HttpMessage::Response(int status, std::string reason)
{
    HttpMessage message;
    message.isRequest = false;
    message.status = status;
    message.reason = std::move(reason);
    return message;
}

void HttpMessage::AddHeader(std::string name, std::string value)
{
    headers.push_back(HttpHeader{std::move(name), std::move(value)});
}

// The first match wins among duplicates. The pointer leads into the header list, so a later
// AddHeader can invalidate it.
const std::string* HttpMessage::FindHeader(std::string_view name) const
{
    for (const HttpHeader& header : headers) {
        if (EqualsIgnoringAsciiCase(header.name, name))
            return &header.value;
    }
    return nullptr;
}

std::string HttpMessage::Write() const
{
    const std::string version = "HTTP/" + std::to_string(versionMajor) + "." + std::to_string(versionMinor);
    std::string text =
        isRequest ? method + " " + path + " " + version : version + " " + std::to_string(status) + " " + reason;
    text += "\r\n";
    for (const HttpHeader& header : headers)
        text += header.name + ": " + header.value + "\r\n";
    // The empty line ends the headers and is written even when there are none and the body is
    // empty.
    text += "\r\n";
    text += body;
    return text;
}
