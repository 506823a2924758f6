#include "platform/text/Utf8PieceDecoder.h"

#include "platform/text/Utf.h"

#include <gtest/gtest.h>

namespace {

// Two pieces cut anywhere decode to what the whole text decodes to, ill-formed parts
// included; a sequence left incomplete at the end becomes U+FFFD.
TEST(Utf8PieceDecoder, PiecesCutAnywhereDecodeAsTheWhole)
{
    const std::string texts[] = {
        "caf\xC3\xA9 \xF0\x9F\x98\x80 &<",
        // An overlong lead, a lone continuation, a surrogate, a truncated four-byte form.
        "a\xC0\xAF"
        "b\x80"
        "c\xED\xA0\x80"
        "d\xF0\x9F\x98"
        "e",
        "\xE2\x82",
    };
    for (const std::string& text : texts) {
        const std::wstring whole = Utf8ToWide(text);
        for (std::size_t cut = 0; cut <= text.size(); ++cut) {
            Utf8PieceDecoder decoder;
            std::wstring pieces = decoder.Decode(std::string_view(text).substr(0, cut));
            pieces += decoder.Decode(std::string_view(text).substr(cut));
            pieces += decoder.Finish();
            EXPECT_EQ(whole, pieces) << cut;
            EXPECT_FALSE(decoder.HasPending());
        }
    }
    Utf8PieceDecoder decoder;
    EXPECT_EQ(L"", decoder.Decode("\xF0\x9F"));
    EXPECT_TRUE(decoder.HasPending());
    EXPECT_EQ(L"\xFFFD", decoder.Finish());
}

} // namespace
