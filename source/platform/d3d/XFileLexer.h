#pragma once
// The tokens of a text ".x" file. Separators (commas and semicolons) only end
// values, so the reader takes values by count and the lexer drops them; "//" and
// "#" comments run to the end of the line; a "<...>" GUID is one token.
#include "platform/d3d/D3D9Types.h"

#include <string>
#include <string_view>

enum class XTokenKind { End, Name, Number, String, Open, Close, Guid, Bad };

struct XToken {
    XTokenKind kind = XTokenKind::End;
    std::string_view text;
};

class XFileLexer {
public:
    explicit XFileLexer(std::string_view text) : text_(text) {}

    XToken Next();
    XToken Peek();

    // The next token as a number; false for any other token or a number out of range.
    bool ReadFloat(float* value);
    bool ReadWord(DWORD* value);
    bool ReadString(std::string* value);
    // A count of elements each written with at least numbersPerElement numbers:
    // false when the rest of the file is too short to hold them, so that nothing
    // is allocated for elements the file cannot have.
    bool ReadCount(size_t numbersPerElement, DWORD* count);

private:
    void SkipSpaceAndSeparators();

    std::string_view text_;
    size_t at_ = 0;
};
