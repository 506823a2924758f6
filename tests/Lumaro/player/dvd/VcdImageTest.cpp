// A video CD image that vcdxbuild makes from two ffmpeg tracks and a play sequence with
// a selection menu: its description files, read back from the image with the ISO 9660
// reader, load into the lists the sequence describes.
#include "Lumaro/player/dvd/VcdDiscHelpers.h"
#include "Lumaro/player/dvd/VcdPlaybackControl.h"
#include "platform/text/Utf.h"
#include "support/MediaTools.h"
#include "support/TemporaryFolder.h"

#include <cdio/cdio.h>
#include <cdio/iso9660.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// vcdxbuild carries the document type's definition itself.
constexpr char kSequence[] = R"(<?xml version="1.0"?>
<!DOCTYPE videocd PUBLIC "-//GNU//DTD VideoCD//EN" "http://www.gnu.org/software/vcdimager/videocd.dtd">
<videocd xmlns="http://www.gnu.org/software/vcdimager/1.0/" class="vcd" version="2.0">
  <info><album-id/><volume-count>1</volume-count><volume-number>1</volume-number><restriction>0</restriction></info>
  <pvd><volume-id>VIDEOCD</volume-id><system-id>CD-RTOS CD-BRIDGE</system-id></pvd>
  <sequence-items>
    <sequence-item src="first.mpg" id="sequence-00"/>
    <sequence-item src="second.mpg" id="sequence-01"/>
  </sequence-items>
  <pbc>
    <selection id="menu">
      <bsn>1</bsn>
      <default ref="play-a"/>
      <timeout ref="play-b"/>
      <wait>10</wait>
      <loop jump-timing="immediate">1</loop>
      <play-item ref="sequence-00"/>
      <select ref="play-a"/>
      <select ref="play-b"/>
    </selection>
    <playlist id="play-a">
      <next ref="play-b"/>
      <return ref="menu"/>
      <playtime>5</playtime>
      <wait>3</wait>
      <autowait>0</autowait>
      <play-item ref="sequence-00"/>
      <play-item ref="sequence-01"/>
    </playlist>
    <playlist id="play-b">
      <prev ref="play-a"/>
      <next ref="end"/>
      <return ref="menu"/>
      <wait>5</wait>
      <autowait>0</autowait>
      <play-item ref="sequence-01"/>
    </playlist>
    <endlist id="end"/>
  </pbc>
</videocd>
)";

// Lets a unique_ptr own the image, so a failed ASSERT, which returns from the test at once, still
// closes it.
struct CdioCloser {
    void operator()(CdIo_t* cd) const { cdio_destroy(cd); }
};

// The file's bytes as the image holds them; empty when it is missing.
std::vector<std::uint8_t> ReadImageFile(CdIo_t* cd, const std::string& path)
{
    // The stat is allocated by libcdio and belongs to this function, so the paths after the null
    // check must reach iso9660_stat_free.
    iso9660_stat_t* stat = iso9660_fs_stat(cd, path.c_str());
    if (stat == nullptr)
        return {};
    // Sectors are read whole, so the buffer is rounded up to full blocks of 2048 bytes: a file of
    // 2049 bytes needs 4096. A buffer of the exact size would be overrun by the last block.
    std::vector<std::uint8_t> bytes((stat->size + ISO_BLOCKSIZE - 1) / ISO_BLOCKSIZE * ISO_BLOCKSIZE);
    const bool read = cdio_read_data_sectors(cd, bytes.data(), stat->lsn, ISO_BLOCKSIZE,
                                             static_cast<uint32_t>(bytes.size() / ISO_BLOCKSIZE))
        == DRIVER_OP_SUCCESS;
    // Cuts the padding of the last block off again. A failed read leaves no bytes and so looks
    // like a missing file to the caller. The size comes from stat, which is why the stat is freed
    // afterwards.
    bytes.resize(read ? stat->size : 0);
    iso9660_stat_free(stat);
    return bytes;
}

// The names of the regular files of a folder of the image, without their version.
std::vector<std::string> ImageFolderNames(CdIo_t* cd, const std::string& folder)
{
    std::vector<std::string> names;
    // The list and the stats in it are owned here until iso9660_filelist_free; a folder that can't
    // be read gives no names.
    CdioISO9660FileList_t* entries = iso9660_fs_readdir(cd, folder.c_str());
    if (entries == nullptr)
        return names;
    CdioListNode_t* node = nullptr;
    _CDIO_LIST_FOREACH(node, entries)
    {
        const auto* stat = static_cast<iso9660_stat_t*>(_cdio_list_node_data(node));
        // Skips directories, among them the folder's own entry and its parent's.
        if (stat->type != iso9660_stat_s::_STAT_FILE)
            continue;
        std::string name = stat->filename;
        // An ISO name such as "NAME.DAT;1" is cut before the semicolon. Without one, find returns
        // npos and substr keeps the whole name.
        names.push_back(name.substr(0, name.find(';')));
    }
    iso9660_filelist_free(entries);
    return names;
}

// The menu's links and the lists' order come from an independent authoring tool here, which checks
// the parser against bytes that the test helpers did not lay out.
TEST(VcdImageTest, AnImageMadeByVcdxbuildLoadsItsSelectionAndPlayLists)
{
    test_support::TemporaryFolder work("lumaro-vcd-image");
    for (const char* track : {"first.mpg", "second.mpg"}) {
        ASSERT_TRUE(test_support::RunFfmpeg(
            "-f lavfi -i testsrc=size=352x288:rate=25:duration=1 -f lavfi -i sine=duration=1 -target pal-vcd '"
            + work.File(track) + "'"));
    }
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before vcdxbuild reads it.
    std::ofstream(work.File("sequence.xml")) << kSequence;
    // The sequence names its tracks by relative paths, so the build runs inside the work folder.
    // With &&, a failed cd also gives a status other than zero.
    const std::string build =
        "cd '" + work.Path() + "' && vcdxbuild -q -c disc.cue -b disc.bin sequence.xml" + " </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0);

    const std::unique_ptr<CdIo_t, CdioCloser> cd(cdio_open(work.File("disc.cue").c_str(), DRIVER_BINCUE));
    ASSERT_NE(cd, nullptr);
    const std::string root = work.File("disc");
    // Copies the description files out of the image into a plain folder, since the navigator loads
    // from a path. The ";1" is the version that ISO 9660 names carry.
    for (const char* name : {"INFO.VCD", "ENTRIES.VCD", "PSD.VCD"}) {
        const std::vector<std::uint8_t> bytes = ReadImageFile(cd.get(), std::string("/VCD/") + name + ";1");
        ASSERT_FALSE(bytes.empty()) << name;
        vcd_test::WriteBytes(root + "/VCD/" + name, bytes);
    }
    const std::vector<std::string> tracks = ImageFolderNames(cd.get(), "/MPEGAV");
    ASSERT_EQ(tracks.size(), 2u);
    // Empty files are enough, because the recording host notes a track's name and doesn't play it.
    for (const std::string& track : tracks)
        vcd_test::WriteBytes(root + "/MPEGAV/" + track, {});

    vcd_test::RecordingHost host;
    VcdPlaybackControl navigator(&host);
    ASSERT_TRUE(navigator.Load(Utf8ToWide(root)));
    const std::vector<VcdList>& lists = navigator.Lists();
    // The sequence has four lists, but the end list is not kept as one.
    ASSERT_EQ(lists.size(), 3u);

    const VcdList& menu = lists[0];
    EXPECT_TRUE(menu.selection);
    EXPECT_EQ(menu.selected, (std::vector<int>{1, 2}));
    EXPECT_EQ(menu.defaultList, 1);
    EXPECT_EQ(menu.timeout, 2);
    EXPECT_EQ(menu.wait, 10);
    ASSERT_EQ(menu.items.size(), 1u);
    EXPECT_EQ(menu.items[0].kind, VcdItemKind::Track);
    // The first sequence item is track 2, as track 1 of a video CD holds the file system.
    EXPECT_EQ(menu.items[0].number, 2);

    const VcdList& first = lists[1];
    EXPECT_FALSE(first.selection);
    // Playing time is stored in fifteenths of a second: 5 s * 15 = 75.
    EXPECT_EQ(first.playingTime, 75);
    EXPECT_EQ(first.wait, 3);
    EXPECT_EQ(first.next, 2);
    EXPECT_EQ(first.back, 0);
    ASSERT_EQ(first.items.size(), 2u);
    EXPECT_EQ(first.items[1].number, 3);

    const VcdList& second = lists[2];
    EXPECT_EQ(second.previous, 1);
    // The link leads to the end list, which reads as no link at all.
    EXPECT_EQ(second.next, -1);
    EXPECT_EQ(second.back, 0);
    EXPECT_EQ(second.wait, 5);
    // There is one entry per track, and a track's first entry has offset 0.
    EXPECT_EQ(navigator.EntryTimes(), (std::vector<std::int64_t>{0, 0}));

    // Start plays the menu's own item, the first track. Key 2 then takes the second select,
    // play-b, whose item is the second track. Both plays are still recorded when TakePlays runs.
    ASSERT_TRUE(navigator.Start());
    navigator.SelectByNumber(2);
    EXPECT_EQ(host.TakePlays(),
              (std::vector<std::string>{"PlayPath " + tracks[0] + " 0", "PlayPath " + tracks[1] + " 0"}));
}

} // namespace
