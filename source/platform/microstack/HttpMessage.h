#pragma once
// One HTTP request or response: method and path as received, version, status and
// reason, the headers in arrival order with their names as written, and the body
// (decoded when it came chunked). Write gives the message as bytes: the start line,
// one "Name: value" line per header, an empty line and the body, adding nothing.
#include <string>
#include <string_view>
#include <vector>

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpMessage {
    bool isRequest = true;
    std::string method;
    std::string path;
    int versionMajor = 1;
    int versionMinor = 1;
    int status = 0;
    std::string reason;
    std::vector<HttpHeader> headers;
    std::string body;

    static HttpMessage Request(std::string method, std::string path);
    static HttpMessage Response(int status, std::string reason);

    void AddHeader(std::string name, std::string value);
    // The value of the first header whose name equals name without regard to case.
    const std::string* FindHeader(std::string_view name) const;
    std::string Write() const;
};
