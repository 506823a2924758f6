// Wide names reach the disk as UTF-8 and come back whole, whatever the locale, and a
// name that no file can carry is a failure of its own, never an exception.
#include "platform/fs/WidePath.h"

#include "platform/kernel/LastError.h"
#include "platform/text/Utf.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(WidePath, NamesRoundTripThroughTheDiskInEveryLocale)
{
    test_support::TemporaryFolder folder("lumaro-widepath");
    const std::wstring base = Utf8ToWide(folder.Path()) + L"/";
    // The locale belongs to the whole process, so the test sets it back to "C" at the end.
    for (const char* locale : {"C", "C.UTF-8"}) {
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr) << locale;
        // The names need one to four UTF-8 bytes per character: plain letters, accents, CJK and an
        // emoji.
        for (const std::wstring name : {L"plain.jpg", L"Caf\u00e9.jpg", L"Se\u00f1or \u00c5ngstr\u00f6m",
                                        L"\u6771\u4eac.png", L"smile \U0001F600.jpg"}) {
            SCOPED_TRACE(std::string(locale) + " " + WideToUtf8(name));
            fs::path path;
            ASSERT_EQ(PathFromWide(base + name, &path), S_OK);
            EXPECT_EQ(path.native(), folder.Path() + "/" + WideToUtf8(name));
            std::ofstream(path) << "x";
            // The error_code overload reports a failed lookup as false instead of throwing.
            std::error_code error;
            EXPECT_TRUE(fs::exists(path, error));
            EXPECT_EQ(WideFromPath(path.filename()), name);
            EXPECT_EQ(WideFromPath(path), base + name);
        }
    }
    std::setlocale(LC_ALL, "C");
}

TEST(WidePath, NamesNoFileCanCarryFailAlone)
{
    // The s suffix matters for the last case: a plain pointer would end at the NUL and pass the
    // valid name "/tmp/a". 0x110000 is the first value past the Unicode range and relies on a
    // wchar_t wider than 16 bits.
    const struct {
        const char* what;
        std::wstring name;
        HRESULT result;
    } cases[] = {
        {"lone high surrogate", L"/tmp/a"s + static_cast<wchar_t>(0xD800) + L".jpg",
         HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)},
        {"lone low surrogate", L"/tmp/"s + static_cast<wchar_t>(0xDC41),
         HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)},
        {"beyond U+10FFFF", L"/tmp/"s + static_cast<wchar_t>(0x110000),
         HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION)},
        {"NUL inside", L"/tmp/a\0/etc/passwd"s, HRESULT_FROM_WIN32(ERROR_INVALID_NAME)},
    };
    std::setlocale(LC_ALL, "C.UTF-8");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts non-empty so that the check below proves a failed call clears the path and leaves
        // no stale one to be used.
        fs::path path = "/kept";
        EXPECT_EQ(PathFromWide(c.name, &path), c.result);
        EXPECT_TRUE(path.empty());
    }
    std::setlocale(LC_ALL, "C");
}

TEST(WidePath, BytesThatAreNoUtf8ReadAsReplacements)
{
    test_support::TemporaryFolder folder("lumaro-widepath");
    // Byte 0xE9 opens a three-byte UTF-8 sequence, but "." cannot continue it. Exactly one
    // replacement character is expected, and the "." must survive.
    const fs::path latin1 = folder.File("Caf\xe9.jpg");
    std::ofstream(latin1) << "x";
    std::error_code error;
    // A failed increment sets the error and ends the loop, with no exception.
    for (fs::directory_iterator it(folder.Path(), error), end; !error && it != end; it.increment(error))
        EXPECT_EQ(WideFromPath(it->path().filename()), L"Caf\uFFFD.jpg");
}

} // namespace
