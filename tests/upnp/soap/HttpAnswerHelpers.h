#pragma once
// Reading raw HTTP answers in the server's tests: the head, and the body with its chunk
// framing removed.
#include <string>

namespace soap_test {

struct HttpAnswer {
    // Up to and including the empty line.
    std::string head;
    // De-chunked when the head says chunked; raw otherwise.
    std::string body;
    // A chunked body ended with its last chunk.
    bool complete = false;
    int chunks = 0;
};

HttpAnswer SplitAnswer(const std::string& raw);

} // namespace soap_test
