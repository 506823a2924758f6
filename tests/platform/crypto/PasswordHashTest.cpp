/*
 * Checks that HashPassword gives a salted Argon2id text which PasswordMatchesHash accepts for the
 * same password and refuses for near misses, and that damaged or foreign texts match nothing.
 */
#include "platform/crypto/PasswordHash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PasswordHashTest, HashesAreSaltedAndMatchOnlyTheirPassword)
{
    const std::wstring password = L"Gr\u00fcn \U0001F511 key";
    std::wstring first;
    std::wstring second;
    ASSERT_TRUE(HashPassword(password, first));
    ASSERT_TRUE(HashPassword(password, second));
    EXPECT_NE(first, second) << "each hash has a salt of its own";
    EXPECT_EQ(first.find(password), std::wstring::npos);
    // rfind with start 0 tests the prefix alone.
    EXPECT_EQ(first.rfind(L"$argon2id$", 0), 0u);

    EXPECT_TRUE(PasswordMatchesHash(password, first));
    EXPECT_TRUE(PasswordMatchesHash(password, second));
    for (const std::wstring& other :
         {std::wstring(L"gr\u00fcn \U0001F511 key"), std::wstring(L"Gr\u00fcn"), std::wstring(), password + L" "})
        EXPECT_FALSE(PasswordMatchesHash(other, first));
}

TEST(PasswordHashTest, TextsThatAreNoHashMatchNothing)
{
    std::wstring hash;
    ASSERT_TRUE(HashPassword(L"secret", hash));
    // The full valid hash comes before the zero, so a check that stopped there would wrongly
    // match.
    const std::wstring withNul = hash + std::wstring(1, L'\0') + L"tail";
    for (const std::wstring& notHash : {std::wstring(), std::wstring(L"secret"), hash.substr(0, hash.size() - 4),
                                        std::wstring(L"\u00e9") + hash, withNul, hash + std::wstring(200, L'A')})
        EXPECT_FALSE(PasswordMatchesHash(L"secret", notHash)) << notHash.size();
}

} // namespace
