/*
 * Checks the local time functions against the system clock and the C library, and FileExists
 * against real files. The time tests change TZ for the whole process, so ZoneOverride puts the old
 * value back at the end of each scope. Differences of up to a second are allowed, because the two
 * clocks are read one after the other.
 */
#include "common/LocalTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <unistd.h>

namespace {

// 1970 in ticks of 100 nanoseconds since 1601: 11644473600 seconds times 10000000.
constexpr long long UnixEpochAsFileTime = 116444736000000000LL;
constexpr long long FileTicksPerSecond = 10000000LL;

long long UtcFileTimeNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return UnixEpochAsFileTime + std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
}

// Sets TZ for one test and puts the old value back.
class ZoneOverride {
public:
    explicit ZoneOverride(const char* zone)
    {
        // Copied at once, because the setenv below may invalidate the pointer that getenv
        // returned.
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
    }
    ~ZoneOverride()
    {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library take up the restored zone, which changing the variable alone does
        // not do.
        tzset();
    }

private:
    std::optional<std::string> old_;
};

TEST(LocalTimeTest, LocalFileTimeFollowsTheZoneInTz)
{
    // The sign in TZ is the reverse of the usual one: "XST-3" is three hours ahead of UTC, "YST5"
    // five hours behind.
    for (const auto& [zone, hours] : {std::pair{"XST-3", 3LL}, std::pair{"UTC0", 0LL}, std::pair{"YST5", -5LL}}) {
        ZoneOverride override(zone);
        const long long offset = static_cast<long long>(GetLocalFileTime()) - UtcFileTimeNow();
        EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(hours * 3600 * FileTicksPerSecond),
                    static_cast<double>(FileTicksPerSecond))
            << zone;
    }
}

TEST(LocalTimeTest, TzAndTheZoneFileTakeOverAtOnceInTurn)
{
    // The zone file, then TZ, then the zone file again, within a moment.
    ZoneOverride override("XST-3");
    unsetenv("TZ");
    // The result does not matter: the call lets the function meet the zone file first, so a zone
    // it wrongly held on to would show in the next reading.
    GetLocalFileTime();
    setenv("TZ", "XST-3", 1);
    const long long fromTz = static_cast<long long>(GetLocalFileTime()) - UtcFileTimeNow();
    EXPECT_NEAR(static_cast<double>(fromTz), static_cast<double>(3 * 3600 * FileTicksPerSecond),
                static_cast<double>(FileTicksPerSecond));
    unsetenv("TZ");
    const long long offset = static_cast<long long>(GetLocalFileTime()) - UtcFileTimeNow();
    // localtime_r need not look at TZ again by itself, so the expected offset is computed after an
    // explicit tzset.
    tzset();
    const time_t now = std::time(nullptr);
    tm local{};
    ASSERT_NE(localtime_r(&now, &local), nullptr);
    EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(local.tm_gmtoff * FileTicksPerSecond),
                static_cast<double>(FileTicksPerSecond));
}

TEST(LocalTimeTest, LocalVariantTimeIsTheLocalFileTimeInDays)
{
    ZoneOverride override("XST-3");
    constexpr double FileTicksPerDay = 86400.0 * FileTicksPerSecond;
    // 1899-12-30 as a file time: the automation dates' day 0.
    constexpr long long DayZeroAsFileTime = 94353120000000000LL;
    const double expected =
        static_cast<double>(static_cast<long long>(GetLocalFileTime()) - DayZeroAsFileTime) / FileTicksPerDay;
    // The unit is days, so one second of tolerance is 1/86400.
    EXPECT_NEAR(GetLocalVariantTime(), expected, 1.0 / 86400);
}

TEST(FileExistsTest, ExistingFilesAndFoldersOnly)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("lumaro-file-exists-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "sub");
    std::ofstream(folder / "file.txt") << "x";
    std::filesystem::create_symlink(folder / "file.txt", folder / "link");
    std::filesystem::create_symlink(folder / "missing", folder / "dangling");

    // Links are followed, so the dangling one counts as missing, and a path that runs through a
    // regular file does not exist.
    const struct {
        std::filesystem::path path;
        BOOL exists;
    } cases[] = {
        {folder / "file.txt", TRUE}, {folder / "sub", TRUE},       {folder / "link", TRUE},
        {folder / "missing", FALSE}, {folder / "dangling", FALSE}, {folder / "file.txt" / "below", FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FileExists(c.path.wstring()), c.exists) << c.path;
    // Three characters with a null in the middle; cut at the null, the path would be "/", which
    // exists.
    EXPECT_EQ(FileExists(std::wstring(L"/\0x", 3)), FALSE);

    std::filesystem::remove_all(folder);
}

}
