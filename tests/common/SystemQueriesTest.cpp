#include "ProductKeyValues.h"

#include "common/ElevatedObjects.h"
#include "common/SystemQueries.h"
#include "platform/com/ClassFactory.h"
#include "platform/fs/IsolatedFolders.h"
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using folder_test::IsolatedFolders;
using folder_test::TemporaryFolder;

TEST(SystemQueriesTest, VolumeLabelsComeFromTheShareOrTheLabelLink)
{
    TemporaryFolder fake;
    const std::string devices = fake.Path() + "dev/";
    const std::string labels = fake.Path() + "by-label/";
    std::filesystem::create_directories(devices);
    std::filesystem::create_directories(labels);
    for (const char* device : {"sdb1", "sdc1", "sdd1"})
        std::ofstream(devices + device) << "";
    std::filesystem::create_symlink("../dev/sdb1", labels + "Holiday\\x20Photos");
    std::filesystem::create_symlink("../dev/sdc1", labels + "Other");
    {
        std::ofstream table(fake.Path() + "mountinfo");
        table << "20 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
              << "30 20 0:50 / /media/music rw,relatime shared:2 - cifs //server/music rw,vers=3.0\n"
              << "31 20 0:51 / /media/video rw - nfs4 host:/export/video rw\n"
              << "32 20 8:17 / /media/photo\\040album rw - ext4 " << devices << "sdb1 rw\n"
              << "33 20 8:49 / /media/plain rw - vfat " << devices << "sdd1 rw\n"
              << "malformed line\n";
    }
    const VolumeLabelSources sources{fake.Path() + "mountinfo", labels};

    struct Case {
        const wchar_t* root;
        const wchar_t* label;
    };
    for (const Case& c : {Case{L"/media/music", L"music"}, Case{L"/media/video/", L"video"},
                          Case{L"/media/photo album/", L"Holiday Photos"}, Case{L"/media/plain", L""}, Case{L"/", L""},
                          Case{L"/not/mounted", L""}})
        EXPECT_EQ(GetVolumeLabel(c.root, sources), c.label) << testing::PrintToString(c.root);
    EXPECT_EQ(GetVolumeLabel(L"/media/music", {fake.Path() + "missing", labels}), L"");
}

TEST(SystemQueriesTest, TheOfflineSettingAnswersWithoutProbing)
{
    IsolatedFolders folders;
    int probes = 0;
    auto probe = [&] {
        ++probes;
        return true;
    };
    EXPECT_TRUE(IsConnectedToInternet(probe));
    EXPECT_FALSE(IsConnectedToInternet([] { return false; }));
    ASSERT_EQ(settings_test::WriteDword(HKEY_LOCAL_MACHINE, L"ConnectedToInternet", 0), ERROR_SUCCESS);
    EXPECT_FALSE(IsConnectedToInternet(probe));
    EXPECT_EQ(probes, 1);
    ASSERT_EQ(settings_test::WriteDword(HKEY_CURRENT_USER, L"ConnectedToInternet", 1), ERROR_SUCCESS);
    EXPECT_TRUE(IsConnectedToInternet(probe));
    EXPECT_EQ(probes, 2);
    EXPECT_TRUE(IsWindowsNt6OrLater());
}

TEST(SystemQueriesTest, ARemoteSessionIsOneWithAnSshConnection)
{
    const struct {
        std::optional<std::string> connection;
        bool remote;
    } cases[] = {{std::nullopt, false}, {"", false}, {"192.0.2.1 50000 192.0.2.2 22", true}};
    for (const auto& test : cases) {
        folder_test::ScopedEnvironment connection("SSH_CONNECTION", test.connection);
        EXPECT_EQ(IsRemoteSession(), test.remote) << test.connection.value_or("(unset)");
    }
}

struct IAnswer : IUnknown {
    static constexpr GUID Iid = MakeGuid("5C7F6A2E-93D1-4E0B-8F4A-2B6D1E9C7A31");
    virtual int Value() = 0;
};

class Answer : public ComObject<IAnswer> {
public:
    int Value() override { return 42; }
};

constexpr CLSID AnswerClass = MakeGuid("0E4B8D27-6F31-4C95-A2D8-7B19C3E5F604");

class RegisteredAnswer {
public:
    RegisteredAnswer()
    {
        ComPtr<ClassFactory<Answer>> factory = MakeComObject<ClassFactory<Answer>>();
        CoRegisterClassObject(AnswerClass, factory.Get(), CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie_);
    }
    ~RegisteredAnswer() { CoRevokeClassObject(cookie_); }

private:
    DWORD cookie_ = 0;
};

TEST(SystemQueriesTest, OnlyRootCreatesObjectsElevated)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to compare with another account";
    RegisteredAnswer registered;
    EXPECT_TRUE(IsUserAdminOrElevated());
    ComPtr<IAnswer> answer;
    ASSERT_EQ(CoCreateInstanceElevated(nullptr, AnswerClass, IAnswer::Iid, reinterpret_cast<void**>(&answer)), S_OK);
    EXPECT_EQ(answer->Value(), 42);
    ComPtr<IAnswer> inProcess;
    ASSERT_EQ(CreateObjectWithHelperModule(AnswerClass, IAnswer::Iid, reinterpret_cast<void**>(&inProcess)), S_OK);
    EXPECT_EQ(inProcess->Value(), 42);

    const int exitCode = RunChild([] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            return 10;
        if (IsUserAdminOrElevated())
            return 11;
        void* object = nullptr;
        if (CoCreateInstanceElevated(nullptr, AnswerClass, IAnswer::Iid, &object) != MakeHResult(0x80080017) || object)
            return 12;
        return ChildOk;
    });
    EXPECT_EQ(exitCode, ChildOk);
}

}
