#include "platform/shell/NetworkReconnect.h"
#include "platform/fs/IsolatedFolders.h"
#include "platform/kernel/LastError.h"
#include "platform/shell/GvfsMountName.h"
#include "support/RecordingScript.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Only the share that holds the path is mounted, only when the table lets users mount it
// and it is not mounted yet, by the mount program with the mount point as its one argument.
TEST(NetworkReconnectTest, AShareTheSystemTableLetsUsersMountIsMountedByTheMountProgram)
{
    test_support::TemporaryFolder folder;
    const std::string root = folder.Path();
    std::ofstream(folder.File("fstab")) << "# shares\n"
                                        << "nas:/music " << root << "/music nfs noauto,user 0 0\n"
                                        << "nas:/deep " << root << "/music/deep nfs4 user\n"
                                        << "//nas/films " << root << "/my\\040films cifs noauto,users 0 0\n"
                                        << "/dev/sdb1 " << root << "/usb ext4 noauto,user 0 0\n"
                                        << "//nas/own " << root << "/own cifs noauto,user=alice 0 0\n"
                                        << "nas:/up " << root << "/up nfs noauto,user 0 0\n"
                                        << "https://nas/dav " << root << "/dav davfs noauto,user 0 0\n";
    std::ofstream(folder.File("mountinfo")) << "36 25 0:50 / " << root << "/up rw - nfs nas:/up rw\n";
    const NetworkReconnectSources sources{folder.File("fstab"), folder.File("mountinfo"), root + "/gvfs", 120s};
    const std::string mount = folder.File("mount");
    folder_test::ScopedEnvironment path("PATH", root + ":" + std::getenv("PATH"));

    const struct {
        std::string path;
        HRESULT result;
        std::vector<std::string> arguments;
        int exitCode = 0;
    } cases[] = {
        {root + "/music/Albums/a", S_OK, {root + "/music"}},
        {root + "/music", S_OK, {root + "/music"}},
        {root + "/music/deep/x", S_OK, {root + "/music/deep"}},
        {root + "/my films/x", S_OK, {root + "/my films"}},
        {root + "/dav/x", S_OK, {root + "/dav"}},
        {root + "/music/b", E_FAIL, {root + "/music"}, 32},
        // A disk, an entry only root may mount, a share already mounted, a folder beside
        // a share, a folder no entry holds.
        {root + "/usb/x", S_FALSE, {}},
        {root + "/own/x", S_FALSE, {}},
        {root + "/up/x", S_OK, {}},
        {root + "/musical/x", S_FALSE, {}},
        {"/elsewhere/x", S_FALSE, {}},
        {root + "/music/../usb", E_INVALIDARG, {}},
        {"music/a", E_INVALIDARG, {}},
    };
    int at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string record = folder.File("record" + std::to_string(at++));
        test_support::WriteRecordingProgram(mount, record, c.exitCode);
        EXPECT_EQ(RestoreNetworkConnection(c.path, sources), c.result);
        EXPECT_EQ(test_support::ReadRecordedArguments(record), c.arguments);
    }
}

// A path is on an unmounted share while the reconnect would mount its share: a GVfs share
// gio can mount whose folder is missing, a share users may mount that is not mounted.
TEST(NetworkReconnectTest, APathIsOnAnUnmountedShareWhileTheReconnectWouldMountItsShare)
{
    test_support::TemporaryFolder folder;
    const std::string root = folder.Path();
    std::ofstream(folder.File("fstab")) << "nas:/music " << root << "/music nfs noauto,user 0 0\n"
                                        << "nas:/up " << root << "/up nfs noauto,user 0 0\n"
                                        << "//nas/own " << root << "/own cifs noauto,user=alice 0 0\n";
    std::ofstream(folder.File("mountinfo")) << "36 25 0:50 / " << root << "/up rw - nfs nas:/up rw\n";
    const std::string gvfs = folder.File("gvfs");
    std::filesystem::create_directories(gvfs + "/sftp:host=nas");
    const NetworkReconnectSources sources{folder.File("fstab"), folder.File("mountinfo"), gvfs, 120s};

    const struct {
        std::string path;
        bool unmounted;
    } cases[] = {
        {root + "/music/Albums", true},
        {root + "/music", true},
        {gvfs + "/smb-share:server=nas,share=music/Albums", true},
        // Mounted, a share only its owner may mount, a GVfs share gio does not mount, a
        // GVfs share that is mounted, no share, and paths the reconnect refuses.
        {root + "/up/Albums", false},
        {root + "/own/Albums", false},
        {gvfs + "/mtp:host=phone/Pictures", false},
        {gvfs + "/sftp:host=nas/Albums", false},
        {"/elsewhere/Albums", false},
        {root + "/up/../music", false},
        {"music/Albums", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOnUnmountedShare(c.path, sources), c.unmounted) << c.path;
}

// Without GVfs gio mounts no share: the answer comes at once, not at the limit.
TEST(NetworkReconnectTest, WithoutGvfsAGvfsShareIsNotSupported)
{
    folder_test::ScopedEnvironment withoutGvfs("GIO_USE_VFS", "local");
    test_support::TemporaryFolder folder;
    const std::string gvfs = folder.File("gvfs");
    const NetworkReconnectSources sources{folder.File("fstab"), folder.File("mountinfo"), gvfs, 600s};
    for (const std::string share :
         {"smb-share:server=nas.invalid,share=music", "sftp:host=nas.invalid", "mtp:host=phone"}) {
        SCOPED_TRACE(share);
        EXPECT_EQ(RestoreNetworkConnection(gvfs + "/" + share + "/Albums", sources),
                  HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED));
    }
}

TEST(NetworkReconnectTest, AGvfsFolderNameGivesTheAddressOfItsShare)
{
    const struct {
        const char* name;
        const char* address;
    } cases[] = {
        {"smb-share:server=nas.local,share=music", "smb://nas.local/music/"},
        {"smb-share:domain=HOME,server=nas,share=my%20music,user=bob", "smb://HOME;bob@nas/my%20music/"},
        {"sftp:host=example.org,port=2222,user=bob", "sftp://bob@example.org:2222/"},
        {"ftp:host=example.org", "ftp://example.org/"},
        {"dav:host=cloud,prefix=%2Fremote.php%2Fwebdav,ssl=true", "davs://cloud/remote.php/webdav/"},
        {"nfs:host=filer,prefix=%2Fexport%2Fmedia", "nfs://filer/export/media/"},
        {"mtp:host=phone", nullptr},
        {"smb-share:server=nas", nullptr},
        {"sftp:user=bob", nullptr},
        {"sftp:host=nas,port=99999", nullptr},
        {"sftp:host=nas,port", nullptr},
        {"sftp:host=n%zzas", nullptr},
        {"music", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> address = GvfsShareAddress(c.name);
        if (c.address)
            EXPECT_EQ(address.value_or("(none)"), c.address) << c.name;
        else
            EXPECT_FALSE(address) << c.name << " gave " << *address;
    }
}

} // namespace
