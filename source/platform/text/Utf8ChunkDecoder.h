#pragma once
// Decodes UTF-8 that arrives in pieces cut anywhere: a sequence left incomplete at the
// end of one piece is kept and completed by the next. Ill-formed input becomes U+FFFD
// as in Utf8ToWide; a sequence still incomplete when the text ends is dropped, unless
// Finish turns it into U+FFFD.
#include <string>
#include <string_view>

class Utf8ChunkDecoder {
public:
    // The characters that the piece completes, appended to text.
    void Decode(std::string_view piece, std::wstring& text);
    // The text ends: an incomplete sequence kept from the last piece is appended as U+FFFD.
    void Finish(std::wstring& text);
    bool HasPending() const { return !pending_.empty(); }

private:
    std::string pending_;
};
