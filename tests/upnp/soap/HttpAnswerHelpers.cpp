/*
 * Splits a raw HTTP answer at the first empty line and, when the head names chunked coding, joins
 * the chunks into a plain body, stopping early with complete left false if the data is cut short.
 */
#include "upnp/soap/HttpAnswerHelpers.h"

#include <cstdlib>

namespace soap_test {

HttpAnswer SplitAnswer(const std::string& raw)
{
    HttpAnswer answer;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) {
        answer.head = raw;
        return answer;
    }
    answer.head = raw.substr(0, headEnd + 4);
    const std::string rest = raw.substr(headEnd + 4);
    if (answer.head.find("Transfer-Encoding: chunked") == std::string::npos) {
        answer.body = rest;
        return answer;
    }
    std::size_t at = 0;
    while (at < rest.size()) {
        const std::size_t lineEnd = rest.find("\r\n", at);
        if (lineEnd == std::string::npos)
            return answer;
        const std::size_t size = std::strtoul(rest.substr(at, lineEnd - at).c_str(), nullptr, 16);
        if (size == 0) {
            answer.complete = rest.compare(lineEnd, 4, "\r\n\r\n") == 0;
            return answer;
        }
        if (lineEnd + 2 + size > rest.size())
            return answer;
        answer.body.append(rest, lineEnd + 2, size);
        ++answer.chunks;
        // Steps past the data and its line break: for "5\r\nhello\r\n" the next chunk starts at 1
        // + 2 + 5 + 2 = 10.
        at = lineEnd + 2 + size + 2;
    }
    return answer;
}

} // namespace soap_test
