/*
 * Pins down the string contract: null counts as empty, the length is kept with the text so that
 * embedded nuls survive, and a terminator follows the last character. The holder test then follows
 * ownership through copying, detaching, attaching and use as an out parameter; a string left in a
 * raw pointer is freed by hand.
 */
#include "platform/com/Bstr.h"

#include <gtest/gtest.h>

#include <string>

namespace {
TEST(Bstr, NullIsTheEmptyString)
{
    EXPECT_EQ(0u, SysStringLen(nullptr));
    EXPECT_EQ(0u, SysStringByteLen(nullptr));
    SysFreeString(nullptr);
    EXPECT_EQ(nullptr, SysAllocString(nullptr));

    Bstr empty;
    EXPECT_EQ(nullptr, empty.Get());
    EXPECT_EQ(0u, empty.Length());
    EXPECT_TRUE(empty.view().empty());
}

TEST(Bstr, LengthComesFromThePrefixAndTheTextIsTerminated)
{
    const wchar_t withNuls[] = {L'a', L'\0', L'b', L'\0', L'c'};
    BSTR text = SysAllocStringLen(withNuls, 5);
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(5u, SysStringLen(text));
    EXPECT_EQ(5u * sizeof(wchar_t), SysStringByteLen(text));
    EXPECT_EQ(L'\0', text[5]);
    EXPECT_EQ(std::wstring(withNuls, 5), std::wstring(text, SysStringLen(text)));

    // A reallocation from a piece of itself.
    ASSERT_TRUE(SysReAllocStringLen(&text, text + 2, 3));
    // The source lay inside the string being replaced, so its three characters have to be copied
    // before the old block goes.
    EXPECT_EQ(std::wstring(L"b\0c", 3), std::wstring(text, SysStringLen(text)));
    EXPECT_EQ(L'\0', text[3]);
    ASSERT_TRUE(SysReAllocString(&text, L"xyz"));
    EXPECT_EQ(3u, SysStringLen(text));
    SysFreeString(text);

    // A null source with a length still allocates: four nul characters, then the terminator at
    // index 4.
    BSTR blank = SysAllocStringLen(nullptr, 4);
    ASSERT_NE(nullptr, blank);
    EXPECT_EQ(4u, SysStringLen(blank));
    EXPECT_EQ(std::wstring(4, L'\0'), std::wstring(blank, 4));
    EXPECT_EQ(L'\0', blank[4]);
    SysFreeString(blank);
}

TEST(Bstr, HolderOwnsOneString)
{
    Bstr name(std::wstring_view(L"x\0y", 3));
    EXPECT_EQ(3u, name.Length());
    Bstr copy = name;
    EXPECT_NE(name.Get(), copy.Get());
    EXPECT_EQ(name.view(), copy.view());

    BSTR out = nullptr;
    ASSERT_EQ(S_OK, name.CopyTo(&out));
    EXPECT_EQ(std::wstring_view(out, SysStringLen(out)), name.view());
    SysFreeString(out);

    BSTR detached = copy.Detach();
    EXPECT_EQ(nullptr, copy.Get());
    Bstr adopted;
    // Attach takes the string over without copying it, so detached must not be freed here as well.
    adopted.Attach(detached);
    EXPECT_EQ(detached, adopted.Get());

    // As an out parameter: the old string is freed first.
    *&adopted = SysAllocString(L"replaced");
    EXPECT_EQ(std::wstring_view(L"replaced"), adopted.view());
}
}
