/*
 * Checks that LexicalCanonicalPath drops doubled and trailing slashes and resolves dots.
 */
#include "common/LexicalPath.h"

#include <gtest/gtest.h>

#include <string>

TEST(LexicalPath, CanonicalPathsByTheTextAlone)
{
    struct Case {
        std::wstring path;
        std::wstring canonical;
    };
    // A ".." above the root is ignored, and "/m/.." leaves "/" rather than an empty text.
    for (const Case& c : {Case{L"/m/a.mp3", L"/m/a.mp3"}, Case{L"/m//a.mp3", L"/m/a.mp3"},
                          Case{L"/m/./a.mp3", L"/m/a.mp3"}, Case{L"/m/x/../a.mp3", L"/m/a.mp3"},
                          Case{L"/../m/a.mp3", L"/m/a.mp3"}, Case{L"/m/..", L"/"}, Case{L"/m/a/", L"/m/a"}})
        EXPECT_EQ(LexicalCanonicalPath(c.path), c.canonical) << testing::PrintToString(c.path);
}
