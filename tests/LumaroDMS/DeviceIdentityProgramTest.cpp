// The real server's device identity without an install step, each case in a private
// network namespace of its own: the identity made at the first start is stored where
// the next start and the main program's in-process server read it; with a machine
// hive it cannot write, the server still starts, on an identity for that run.
#include "DmsTestHelpers.h"
#include "common/Settings.h"
#include "platform/microstack/WebHelpers.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"
#include "upnp/ServerIdentity.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using dms_test::DmsFolders;
using dms_test::DmsProgram;

using dms_test::ServerPort;
constexpr std::size_t IdentityCharacters = 80;
const std::regex IdentityForm("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{20}$");

std::string Description()
{
    web_test::RawClient client(ServerPort);
    return client.Write("GET / HTTP/1.0\r\n\r\n") ? client.ReadToClose() : std::string();
}

std::string StoredIdentity(const wchar_t* name)
{
    return WideToUtf8(Settings::GetMachineString(name, IdentityCharacters));
}

// True in a mount namespace other than the parent's (the launcher's own).
bool OwnMountNamespace()
{
    struct stat own {};
    struct stat parent {};
    return stat("/proc/self/ns/mnt", &own) == 0
        && stat(("/proc/" + std::to_string(getppid()) + "/ns/mnt").c_str(), &parent) == 0
        && own.st_ino != parent.st_ino;
}

// The file bound read-only over itself while the object lives, so that not even root
// can write it; only in a mount namespace of the test's own (the launcher's).
class ReadOnlyBinding {
public:
    explicit ReadOnlyBinding(std::string path) : path_(std::move(path))
    {
        bound_ = mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) == 0;
        readOnly_ = bound_ && mount(nullptr, path_.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyBinding()
    {
        if (bound_)
            umount2(path_.c_str(), MNT_DETACH);
    }
    ReadOnlyBinding(const ReadOnlyBinding&) = delete;
    ReadOnlyBinding& operator=(const ReadOnlyBinding&) = delete;

    bool ReadOnly() const { return readOnly_; }

private:
    std::string path_;
    bool bound_ = false;
    bool readOnly_ = false;
};

class DeviceIdentityProgramTest : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_PRIVATE_NETWORK(); }

    DmsFolders folders_;
};

TEST_F(DeviceIdentityProgramTest, TheIdentityMadeAtTheFirstStartIsStoredAndDescribed)
{
    DmsProgram program(folders_);
    ASSERT_TRUE(program.WaitForLog("Service started")) << program.Log();
    const std::string udn = StoredIdentity(ServerUdnSetting);
    const std::string serialNumber = StoredIdentity(L"UPnPSerialNum");
    EXPECT_TRUE(std::regex_match(udn, IdentityForm)) << udn;
    EXPECT_TRUE(std::regex_match(serialNumber, IdentityForm)) << serialNumber;
    const std::string description = Description();
    EXPECT_NE(description.find("<UDN>uuid:" + udn + "</UDN>"), std::string::npos) << description;
    EXPECT_NE(description.find("<serialNumber>" + serialNumber + "</serialNumber>"), std::string::npos) << description;
}

TEST_F(DeviceIdentityProgramTest, AReadOnlyHiveStillStartsOnAnIdentityForTheRunAndLogsWhy)
{
    if (!OwnMountNamespace())
        GTEST_SKIP() << "needs a mount namespace of its own to bind the hive read-only";
    // The folders' set-up wrote the log switch, so the hive exists.
    ReadOnlyBinding hive(folders_.DataFolder() + "MachineHive.db");
    ASSERT_TRUE(hive.ReadOnly());
    DmsProgram program(folders_);
    ASSERT_TRUE(program.WaitForLog("Service started")) << program.Log();
    // ERROR_ACCESS_DENIED as an HRESULT.
    EXPECT_NE(program.Log().find("Device identity not stored, 0x80070005, UPnPUDN"), std::string::npos)
        << program.Log();
    std::smatch udn;
    const std::string description = Description();
    ASSERT_TRUE(std::regex_search(description, udn, std::regex("<UDN>uuid:([^<]*)</UDN>"))) << description;
    EXPECT_TRUE(std::regex_match(udn[1].str(), IdentityForm)) << udn[1].str();
    EXPECT_EQ(StoredIdentity(ServerUdnSetting), "");
}

}
