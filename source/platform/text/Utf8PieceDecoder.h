#pragma once
// Decodes UTF-8 that arrives in pieces which may end inside a sequence: the incomplete
// sequence at the end of a piece is kept and completed by the next one, so the pieces
// decode to exactly what their concatenation would. Invalid input becomes U+FFFD as in
// Utf8ToWide; Finish turns a sequence that is still incomplete into U+FFFD.
#include <string>
#include <string_view>

class Utf8PieceDecoder {
public:
    // The text of the piece, up to the last complete sequence.
    std::wstring Decode(std::string_view piece);
    // What is left over: empty, or U+FFFD for an incomplete sequence.
    std::wstring Finish();
    bool HasPending() const { return !pending_.empty(); }

private:
    std::string pending_;
};
