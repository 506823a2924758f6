#pragma once
// Decodes UTF-8 that arrives in pieces cut anywhere: a sequence left incomplete at the
// end of one piece is kept and completed by the next. Ill-formed input becomes U+FFFD
// as in Utf8ToWide; a sequence still incomplete when the text ends is dropped.
#include <string>
#include <string_view>

class Utf8ChunkDecoder {
public:
    // The characters that the piece completes, appended to text.
    void Decode(std::string_view piece, std::wstring& text);

private:
    std::string pending_;
};
