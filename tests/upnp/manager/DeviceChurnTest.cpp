// Media servers that come, move and go while the manager runs, announced by the hostile
// test server (tests/support/HostileMediaServer.py): two hundred at once and one whose
// description moves every second, leaving and coming back. The manager stops while they
// are listed and still arriving; every entry it made ends with it:
// the case runs in a process of its own, so LeakSanitizer checks exactly this at exit.
#include "platform/text/Utf.h"
#include "support/ChildProcess.h"
#include "support/NetworkNamespace.h"
#include "upnp/manager/ManagerTestHelpers.h"
#include "upnp/manager/UpnpManager.h"

#include <gtest/gtest.h>

#include <string>

using namespace manager_test;

namespace {

constexpr int kDevices = 200;

bool Listed(UpnpManager& manager, const std::wstring& name)
{
    return SUCCEEDED(manager.FindServerByName(name.c_str(), nullptr));
}

// Whether the moving server is listed under one of the names it has had after a few moves.
bool MovedServerListed(UpnpManager& manager)
{
    for (int version = 3; version < 600; ++version)
        if (Listed(manager, L"Hostile Server churn " + std::to_wstring(version)))
            return true;
    return false;
}

}

TEST(DeviceChurnTest, ServersThatComeMoveAndGoLeaveNothingBehind)
{
    REQUIRE_PRIVATE_NETWORK();
    std::unique_ptr<UpnpManager> manager;
    ASSERT_EQ(S_OK, UpnpManager::CreateInstance(&manager));
    manager->Start(L"", false);
    ASSERT_TRUE(manager->WaitReady(20000));

    ChildProgram server("/usr/bin/python3", {LUMARO_SOURCE_DIR "/tests/support/HostileMediaServer.py", "--mode", "web",
                                             "--devices", std::to_string(kDevices), "--churn"});
    ASSERT_TRUE(server.Started());
    ASSERT_TRUE(server.ReadUntil("\n").starts_with("port "));
    const std::wstring last = L"Hostile Server " + std::to_wstring(kDevices);
    EXPECT_TRUE(PumpUntil([&] { return Listed(*manager, L"Hostile Server") && Listed(*manager, last); },
                          std::chrono::seconds(120)));
    EXPECT_TRUE(PumpUntil([&] { return MovedServerListed(*manager); }, std::chrono::seconds(120)));

    // The manager stops while the servers are listed and still arriving and moving.
    EXPECT_EQ(S_OK, manager->Stop());
    manager.reset();
}
