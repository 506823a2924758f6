// "/Install" as a real process over temporary folders and hives, with the two
// services registered through the service manager.
#include "LumaroDMS/DmsTestHelpers.h"
#include "LumaroInstallAction/InstallActionTestHelpers.h"
#include "LumaroInstallAction/ServiceSettings.h"
#include "common/ProductKeyValues.h"
#include "platform/devices/Firewall.h"
#include "platform/dshow/core/Guids.h"
#include "platform/dshow/core/MediaTypeRows.h"
#include "platform/kernel/Time.h"
#include "platform/service/ServiceTestHelpers.h"
#include "platform/text/Locale.h"
#include "platform/text/Utf.h"
#include "support/NetworkNamespace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <regex>

namespace {

namespace fs = std::filesystem;
using namespace install_test;

// Compared with irremote.ini byte for byte, so the order of the keys, the "\n" line ends and the
// entries with nothing after "=" all count.
constexpr char ExpectedKeyMap[] = "[Applications]\nLumaro=\n[Lumaro]\n"
                                  "0=0\n1=1\n2=2\n3=3\n4=4\n5=5\n6=6\n7=7\n8=8\n9=9\n"
                                  "MUTE={app(0x80000)}\nCHNLUP={app(0x330000)}\nCHNLDOWN={app(0x340000)}\n"
                                  "VOLUP={app(0xa0000)}\nVOLDOWN={app(0x90000)}\nREC={app(0x300000)}\n"
                                  "STOP={app(0xd0000)}\nPAUSE={app(0x2f0000)}\nPLAY={app(0x2e0000)}\n"
                                  "REWIND={app(0x320000)}\nFASTFWD={app(0x310000)}\nSKIPFWD={app(0xb0000)}\n"
                                  "SKIPREV={app(0xc0000)}\nOK={enter}\nBACK={alt}{left}\nNAVUP={up}\n"
                                  "NAVDOWN={down}\nNAVLEFT={left}\nNAVRIGHT={right}\nMENU={alt}t\nTV={ctrl}t\n"
                                  "VIDEOS={ctrl}v\nMUSIC={ctrl}m\nPICTURES={ctrl}p\nSUBCC=\nRED={esc}\n"
                                  "GREEN={home}\nYELLOW={alt}m\nBLUE=\nGRNPOWER=\n";

// Holds copies of what the service manager returned. The two flags start as false, so a failed
// query cannot pass for a service without a reboot message or command.
struct ServiceConfig {
    std::wstring description;
    DWORD resetPeriod = 0;
    std::vector<std::pair<SC_ACTION_TYPE, DWORD>> actions;
    bool noRebootMessage = false;
    bool noCommand = false;
};

class InstallPhaseTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(manager_); }

    // ASSERT_TRUE leaves only this helper, so a test goes on after a failed registration, though
    // it is marked as failed.
    void Register(const wchar_t* name, const std::string& program)
    {
        // The quotes keep a program path with blanks in one piece when the command line is split.
        const std::wstring commandLine = L"\"" + Utf8ToWide(program) + L"\"";
        ServiceHandle service(CreateServiceW(manager_.Get(), name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                             SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr,
                                             nullptr, nullptr, nullptr, nullptr));
        ASSERT_TRUE(service);
    }

    // Both queries share one buffer, and the structures hold pointers into it. The description is
    // therefore copied out before the second query overwrites it, and the actions before the
    // buffer goes away.
    ServiceConfig ReadConfig(const wchar_t* name)
    {
        ServiceHandle service(OpenServiceW(manager_.Get(), name, SERVICE_QUERY_CONFIG));
        ServiceConfig config;
        std::vector<BYTE> buffer(4096);
        DWORD needed = 0;
        if (QueryServiceConfig2W(service.Get(), SERVICE_CONFIG_DESCRIPTION, buffer.data(),
                                 static_cast<DWORD>(buffer.size()), &needed)) {
            const auto* description = reinterpret_cast<const SERVICE_DESCRIPTIONW*>(buffer.data());
            // A service without a description has a null pointer here, which must not be assigned
            // to a wstring.
            config.description = description->lpDescription != nullptr ? description->lpDescription : L"";
        }
        if (QueryServiceConfig2W(service.Get(), SERVICE_CONFIG_FAILURE_ACTIONS, buffer.data(),
                                 static_cast<DWORD>(buffer.size()), &needed)) {
            const auto* actions = reinterpret_cast<const SERVICE_FAILURE_ACTIONSW*>(buffer.data());
            config.resetPeriod = actions->dwResetPeriod;
            for (DWORD i = 0; i < actions->cActions; ++i)
                config.actions.emplace_back(actions->lpsaActions[i].Type, actions->lpsaActions[i].Delay);
            config.noRebootMessage = actions->lpRebootMsg == nullptr;
            config.noCommand = actions->lpCommand == nullptr;
        }
        return config;
    }

    static std::vector<FirewallApplication> FirewallList()
    {
        std::vector<FirewallApplication> listed;
        Firewall::ListApplications(&listed);
        return listed;
    }

    // Runs at level 2 with no terminal, so no dialog can hold up the process, and returns its exit
    // code.
    int Install() { return RunInstallAction({"/Install", "2", folders_.Install()}); }

    // Declared before manager_ so that the environment already points at the test's folders when
    // the service manager is opened, and still does when the handle is closed.
    InstallFolders folders_;
    ServiceHandle manager_{OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)};
};

// Runs one install over empty settings, then compares each kind of result: registry values,
// written files, media type rows, service settings and firewall entries.
TEST_F(InstallPhaseTest, FirstInstallWritesTheMachineSettings)
{
    // Both services are registered before the install, which gives existing services their
    // descriptions and failure actions.
    Register(MediaServerServiceName, LUMARO_DMS_PROGRAM);
    Register(MonitorServiceName, LUMARO_MONITOR_PROGRAM);
    ASSERT_EQ(Install(), 0);

    // LOCALE_USER_DEFAULT is a placeholder; ConvertDefaultLocale turns it into the real locale id,
    // which is what the setting is expected to hold.
    EXPECT_EQ(MachineDword(L"DBLCID"), ConvertDefaultLocale(LOCALE_USER_DEFAULT));
    // Three groups of 8, 4 and 20 lower-case hex digits make 34 characters with the two hyphens.
    // This is not the usual five-group form of a GUID.
    const std::wregex identity(L"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{20}");
    const std::wstring udn = MachineText(L"UPnPUDN");
    const std::wstring serialNumber = MachineText(L"UPnPSerialNum");
    EXPECT_TRUE(std::regex_match(udn, identity)) << WideToUtf8(udn);
    EXPECT_TRUE(std::regex_match(serialNumber, identity)) << WideToUtf8(serialNumber);
    // Both values have the same form, so only this line would notice one identity being written
    // twice.
    EXPECT_NE(udn, serialNumber);
    EXPECT_EQ(ReadText(folders_.Install() + "UPnP.txt"),
              "UDN: " + WideToUtf8(udn) + "\nSerialNum: " + WideToUtf8(serialNumber) + "\n");
    EXPECT_EQ(MachineDword(L"UPnPDiscoveryPort"), 1900u);
    EXPECT_EQ(MachineDword(L"UPnPBasePort"), 61210u);
    EXPECT_EQ(MachineDword(L"UPnPEventPort"), 61211u);
    EXPECT_EQ(ReadText(folders_.Data() + "irremote.ini"), ExpectedKeyMap);
    const std::vector<MediaTypeRow> rows = ReadMediaTypeRows();
    // Searches all rows instead of expecting a position, so the order of the rows does not matter.
    const bool aviTyped = std::any_of(rows.begin(), rows.end(), [](const MediaTypeRow& row) {
        return row.extension == L"avi" && row.majorType == MEDIATYPE_Stream && row.subtype == MEDIASUBTYPE_Avi;
    });
    const bool waveChecked = std::any_of(rows.begin(), rows.end(), [](const MediaTypeRow& row) {
        return row.subtype == MEDIASUBTYPE_WAVE && row.checkBytes.size() == 1;
    });
    EXPECT_TRUE(aviTyped && waveChecked);

    const ServiceConfig server = ReadConfig(MediaServerServiceName);
    EXPECT_EQ(WideToUtf8(server.description), WideToUtf8(Resources().LoadString(10013)));
    EXPECT_EQ(server.resetPeriod, 60u);
    // The reset period is in seconds and the delays are in milliseconds. The first failure
    // restarts the server after 5 seconds and the second leaves it stopped; 60 seconds without a
    // failure set the count back to zero.
    EXPECT_EQ(server.actions,
              (std::vector<std::pair<SC_ACTION_TYPE, DWORD>>{{SC_ACTION_RESTART, 5000}, {SC_ACTION_NONE, 0}}));
    EXPECT_TRUE(server.noRebootMessage && server.noCommand);
    const ServiceConfig monitor = ReadConfig(MonitorServiceName);
    EXPECT_EQ(WideToUtf8(monitor.description), WideToUtf8(Resources().LoadString(10014)));
    EXPECT_EQ(monitor.resetPeriod, 10u);
    // The monitor gets two restarts, each after 3 seconds, before the third failure leaves it
    // down.
    EXPECT_EQ(monitor.actions,
              (std::vector<std::pair<SC_ACTION_TYPE, DWORD>>{
                  {SC_ACTION_RESTART, 3000}, {SC_ACTION_RESTART, 3000}, {SC_ACTION_NONE, 0}}));

    const std::vector<FirewallApplication> listed = FirewallList();
    // Has to be an ASSERT, because the loop below uses the index of each listed entry in an array
    // of two.
    ASSERT_EQ(listed.size(), 2u);
    const std::pair<std::string, std::wstring> expected[] = {
        {folders_.Install() + "Lumaro", L"Lumaro"},
        {folders_.Install() + "LumaroDMS", L"Lumaro UPnP Digital Media Server"}};
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(WideToUtf8(listed[i].processImageFileName), expected[i].first);
        EXPECT_EQ(listed[i].name, expected[i].second);
        EXPECT_EQ(listed[i].scope, NET_FW_SCOPE_LOCAL_SUBNET);
        EXPECT_TRUE(listed[i].enabled);
    }
}

// No service is registered here, and the install must still end with 0. What the first run stored
// is then partly damaged to see which values the second run keeps.
TEST_F(InstallPhaseTest, SecondInstallKeepsTheIdentityAndRepairsThePorts)
{
    ASSERT_EQ(Install(), 0);
    const std::wstring udn = MachineText(L"UPnPUDN");
    const std::wstring serialNumber = MachineText(L"UPnPSerialNum");
    // Removed so that its absence after the second run proves the file is written only along with
    // a new identity.
    fs::remove(folders_.Install() + "UPnP.txt");
    // The base port becomes text, which is the wrong type, and must return to 61210 as a DWORD.
    // The event port is a proper DWORD with another number, 50000, and must survive.
    settings_test::WriteString(HKEY_LOCAL_MACHINE, L"UPnPBasePort", L"8080");
    settings_test::WriteDword(HKEY_LOCAL_MACHINE, L"UPnPEventPort", 50000);

    ASSERT_EQ(Install(), 0);
    EXPECT_EQ(MachineText(L"UPnPUDN"), udn);
    EXPECT_EQ(MachineText(L"UPnPSerialNum"), serialNumber);
    EXPECT_FALSE(fs::exists(folders_.Install() + "UPnP.txt"));
    DWORD type = REG_NONE;
    EXPECT_EQ(MachineDword(L"UPnPBasePort", &type), 61210u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(MachineDword(L"UPnPEventPort"), 50000u);
    // Still two entries: installing again must not list the same programs twice.
    EXPECT_EQ(FirewallList().size(), 2u);
    EXPECT_EQ(ReadText(folders_.Data() + "irremote.ini"), ExpectedKeyMap);
}

TEST_F(InstallPhaseTest, EachMachineGetsItsOwnIdentity)
{
    ASSERT_EQ(Install(), 0);
    const std::wstring first = MachineText(L"UPnPUDN");
    // The identity is kept in this hive, so without it the next install behaves as on another
    // machine and has to make a new one.
    fs::remove(folders_.Data() + "MachineHive.db");
    ASSERT_EQ(Install(), 0);
    // Without this check an empty first value would differ from the second and let the comparison
    // below pass.
    EXPECT_FALSE(first.empty());
    EXPECT_NE(MachineText(L"UPnPUDN"), first);
}

// The command word is case-sensitive: "/install" is refused just like "/Repair". Both runs still
// end with 0, and the log is the only place that tells.
TEST_F(InstallPhaseTest, OtherCommandLinesChangeNothingAndAreLogged)
{
    const std::vector<std::string> commands[] = {
        {"/install", "2", folders_.Install()},
        {"/Repair", "2", folders_.Install()},
    };
    for (const std::vector<std::string>& words : commands) {
        const std::vector<std::string> before = folders_.LogLines();
        ASSERT_EQ(RunInstallAction(words), 0);
        const std::vector<std::string> lines = folders_.LogLines();
        // The log grows from run to run, so the count shows that this run added a line and that
        // the last one is not left over from the run before.
        ASSERT_GT(lines.size(), before.size());
        EXPECT_EQ(lines.back(), "I: Unknown command line: " + words[0] + " 2 " + folders_.Install());
    }
    // Samples of what a real install leaves behind: the key map, the identity file, the identity
    // itself and the firewall entries.
    EXPECT_FALSE(fs::exists(folders_.Data() + "irremote.ini"));
    EXPECT_FALSE(fs::exists(folders_.Install() + "UPnP.txt"));
    EXPECT_TRUE(MachineText(L"UPnPUDN").empty());
    EXPECT_TRUE(FirewallList().empty());
}

// The real monitor runs at idle priority; the suite of the case that restarts it runs alone.
class InstallPhaseMonitorRestartTest : public InstallPhaseTest {};

TEST_F(InstallPhaseMonitorRestartTest, TheInstalledRestartRuleBringsTheMonitorBack)
{
    Register(MonitorServiceName, LUMARO_MONITOR_PROGRAM);
    ASSERT_EQ(Install(), 0);
    ServiceHandle monitor(OpenServiceW(manager_.Get(), MonitorServiceName, SERVICE_ALL_ACCESS));
    ASSERT_TRUE(StartServiceW(monitor.Get(), 0, nullptr));
    SERVICE_STATUS_PROCESS first{};
    ASSERT_TRUE(service_test::WaitForState(MonitorServiceName, SERVICE_RUNNING, &first));

    // Taken before the kill, so the measured time covers the whole restart delay. The unsigned
    // subtraction below stays right even if the tick count wraps in between.
    const DWORD killed = GetTickCount();
    // SIGKILL cannot be caught, so the monitor has no chance to report a proper stop and its end
    // counts as a failure.
    kill(static_cast<pid_t>(first.dwProcessId), SIGKILL);
    SERVICE_STATUS_PROCESS second{};
    // Asking for RUNNING alone could be met by the old status of the killed process; the changed
    // process id proves that a new one was started.
    ASSERT_TRUE(service_test::WaitForStatus(
        MonitorServiceName,
        [&](const SERVICE_STATUS_PROCESS& status) {
            return status.dwCurrentState == SERVICE_RUNNING && status.dwProcessId != first.dwProcessId;
        },
        &second));
    EXPECT_GE(GetTickCount() - killed, 3000u);
    SERVICE_STATUS stopped{};
    // A stop through the service manager is no failure, so the restart rule does not apply and no
    // monitor is left running.
    EXPECT_TRUE(ControlService(monitor.Get(), SERVICE_CONTROL_STOP, &stopped));
    EXPECT_TRUE(service_test::WaitForState(MonitorServiceName, SERVICE_STOPPED));
}

// Ties the two programs together: the identity written by the install must be the one the running
// server announces on the network.
TEST_F(InstallPhaseTest, TheInstalledMediaServerAnnouncesTheInstalledIdentity)
{
    REQUIRE_PRIVATE_NETWORK();
    Register(MediaServerServiceName, LUMARO_DMS_PROGRAM);
    ASSERT_EQ(Install(), 0);
    const std::string udn = WideToUtf8(MachineText(L"UPnPUDN"));
    // With an empty identity the search below would be for "uuid:" alone, which an announcement
    // with any identity could satisfy.
    ASSERT_FALSE(udn.empty());

    // Opened before the service starts, so that its first announcements are not missed.
    dms_test::SsdpSocket listener = dms_test::SsdpSocket::Listener();
    ServiceHandle server(OpenServiceW(manager_.Get(), MediaServerServiceName, SERVICE_ALL_ACCESS));
    ASSERT_TRUE(StartServiceW(server.Get(), 0, nullptr));
    // The inner filter keeps the "ssdp:alive" messages and the outer one looks for the identity
    // among those, so a goodbye message with the right identity does not count. The wait ends
    // after 15 seconds at most.
    EXPECT_TRUE(listener.CollectUntil(
        [&](const std::vector<dms_test::Datagram>& got) {
            return !dms_test::Containing(dms_test::Containing(got, "ssdp:alive"), "uuid:" + udn).empty();
        },
        std::chrono::seconds(15)));
    SERVICE_STATUS stopped{};
    EXPECT_TRUE(ControlService(server.Get(), SERVICE_CONTROL_STOP, &stopped));
    EXPECT_TRUE(service_test::WaitForState(MediaServerServiceName, SERVICE_STOPPED));
}

}
