/*
 * Translates a binary token stream into text that the text lexer can read. XFileBinaryToText reads
 * one 16-bit token code at a time and hands it to WriteToken, which takes the token's payload from
 * the BodyReader and appends its text through the TextWriter. Reader and writer both report
 * failure by returning false, and the first failure ends the whole translation.
 */
#include "platform/d3d/XFileBinary.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The codes as they stand in the stream. A code that is not listed here ends the translation with
// a failure.
enum Token : std::uint16_t {
    Name = 1,
    String = 2,
    Integer = 3,
    Guid = 5,
    IntegerList = 6,
    FloatList = 7,
    OpenBrace = 10,
    CloseBrace = 11,
    OpenParen = 12,
    CloseParen = 13,
    OpenBracket = 14,
    CloseBracket = 15,
    OpenAngle = 16,
    CloseAngle = 17,
    Dot = 18,
    Comma = 19,
    Semicolon = 20,
    Template = 31,
    Word = 40,
    Dword = 41,
    Float = 42,
    Double = 43,
    Char = 44,
    Uchar = 45,
    Sword = 46,
    Sdword = 47,
    Void = 48,
    Lpstr = 49,
    Unicode = 50,
    Cstring = 51,
    Array = 52,
};

// The word the text form writes for a keyword or a punctuation token; null for others.
const char* WordOf(std::uint16_t token)
{
    switch (token) {
    case OpenBrace:
        return "{";
    case CloseBrace:
        return "}";
    case OpenParen:
        return "(";
    case CloseParen:
        return ")";
    case OpenBracket:
        return "[";
    case CloseBracket:
        return "]";
    case Dot:
        return ".";
    case Template:
        return "template";
    case Word:
        return "WORD";
    case Dword:
        return "DWORD";
    case Float:
        return "FLOAT";
    case Double:
        return "DOUBLE";
    case Char:
        return "CHAR";
    case Uchar:
        return "UCHAR";
    case Sword:
        return "SWORD";
    case Sdword:
        return "SDWORD";
    case Void:
        return "VOID";
    case Lpstr:
        return "STRING";
    case Unicode:
        return "UNICODE";
    case Cstring:
        return "CSTRING";
    case Array:
        return "array";
    default:
        return nullptr;
    }
}

// A little-endian reader over the body that fails once anything runs past its end.
class BodyReader {
public:
    explicit BodyReader(std::string_view body) : body_(body) {}

    bool AtEnd() const { return at_ >= body_.size(); }

    template <class T>
    bool Read(T* value)
    {
        // at_ never passes the body's size, so the subtraction cannot wrap round.
        if (body_.size() - at_ < sizeof(T))
            return false;
        // Values lie at any offset, aligned or not, hence the copy instead of a pointer cast.
        std::memcpy(value, body_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return true;
    }

    // `count` elements of `size` bytes each, as a view; false when the body is shorter.
    bool Take(std::uint32_t count, std::size_t size, std::string_view* taken)
    {
        // Divides instead of multiplying, because count * size could overflow: 0x40000000 elements
        // of 4 bytes come to 0 in 32 bits and would pass. The size must not be zero.
        if (count > (body_.size() - at_) / size)
            return false;
        *taken = body_.substr(at_, count * size);
        at_ += count * size;
        return true;
    }

private:
    std::string_view body_;
    std::size_t at_ = 0;
};

// A name of the text form ends at none of its own characters.
bool FitsName(std::string_view name)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        // The cast keeps bytes from 0x80 up, which may be negative as char, from counting as
        // control characters.
        if (static_cast<unsigned char>(c) <= ' ' || std::strchr("{}\"<>,;#/", c) != nullptr)
            return false;
    }
    return true;
}

class TextWriter {
public:
    explicit TextWriter(std::string* text) : text_(text) { text_->clear(); }

    bool Append(std::string_view part)
    {
        // The extra 1 is the space after every token, which keeps neighbouring names and numbers
        // from running together.
        if (text_->size() + part.size() + 1 > kMaxXFileText)
            return false;
        text_->append(part);
        text_->push_back(' ');
        return true;
    }

    template <class... Values>
    bool Format(const char* format, Values... values)
    {
        char buffer[48];
        // snprintf returns the length the whole text would have, so a result of 48 or more means
        // it was cut short and is refused. The longest format used here, the GUID, takes 38
        // characters.
        const int length = std::snprintf(buffer, sizeof buffer, format, values...);
        return length > 0 && static_cast<std::size_t>(length) < sizeof buffer
            && Append(std::string_view(buffer, static_cast<std::size_t>(length)));
    }

private:
    std::string* text_;
};

// The index must lie below the count that Take has checked; nothing is checked here.
template <class T>
T Element(std::string_view list, std::size_t index)
{
    T value;
    std::memcpy(&value, list.data() + index * sizeof(T), sizeof(T));
    return value;
}

// Consumes exactly the payload of its token, so that the body stands at the next token code
// afterwards.
bool WriteToken(std::uint16_t token, bool doubleFloats, BodyReader& body, TextWriter& out)
{
    std::uint32_t count = 0;
    std::string_view taken;
    switch (token) {
    case Name:
        return body.Read(&count) && body.Take(count, 1, &taken) && FitsName(taken) && out.Append(taken);
    case String:
        // The text form has no escape for a quote, so a string holding one would end early there
        // and is refused.
        if (!body.Read(&count) || !body.Take(count, 1, &taken) || taken.find('"') != std::string_view::npos)
            return false;
        return out.Append("\"" + std::string(taken) + "\"");
    case Integer:
        // The four bytes read into count are the integer itself here, not a length.
        return body.Read(&count) && out.Format("%u", count);
    case Guid: {
        std::uint32_t data1 = 0;
        std::uint16_t data2 = 0, data3 = 0;
        if (!body.Read(&data1) || !body.Read(&data2) || !body.Read(&data3) || !body.Take(8, 1, &taken))
            return false;
        const auto* b = reinterpret_cast<const unsigned char*>(taken.data());
        return out.Format("<%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X>", data1, data2, data3, b[0], b[1], b[2],
                          b[3], b[4], b[5], b[6], b[7]);
    }
    case IntegerList:
        if (!body.Read(&count) || !body.Take(count, 4, &taken))
            return false;
        // The list's length is not written out: the text reader finds its counts among the values
        // themselves.
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!out.Format("%u", Element<std::uint32_t>(taken, i)))
                return false;
        }
        return true;
    case FloatList:
        if (!body.Read(&count) || !body.Take(count, doubleFloats ? 8 : 4, &taken))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            // 9 and 17 significant digits are enough to get the same float or double back; 0.1f
            // becomes 0.100000001. An infinity or NaN comes out as a word such as "inf", which the
            // lexer's ReadFloat refuses.
            const bool written = doubleFloats ? out.Format("%.17g", Element<double>(taken, i))
                                              : out.Format("%.9g", double(Element<float>(taken, i)));
            if (!written)
                return false;
        }
        return true;
    case Comma:
    case Semicolon:
    case OpenAngle:
    case CloseAngle:
        // Separators only end values in the text form, and angle brackets surround GUIDs,
        // which have a token of their own.
        return true;
    default:
        // A code without a word is unknown, and how long its payload is cannot be told, so reading
        // cannot go on past it.
        const char* word = WordOf(token);
        return word != nullptr && out.Append(word);
    }
}

} // namespace

bool XFileBinaryToText(std::string_view body, bool doubleFloats, std::string* text)
{
    BodyReader reader(body);
    TextWriter out(text);
    while (!reader.AtEnd()) {
        // A single byte left over at the end is too short for a token code and fails here.
        std::uint16_t token = 0;
        if (!reader.Read(&token) || !WriteToken(token, doubleFloats, reader, out))
            return false;
    }
    return true;
}
