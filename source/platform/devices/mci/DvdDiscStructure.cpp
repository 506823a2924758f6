/*
 * Builds a DvdDiscStructure from a disc's IFO files through libdvdread. The path is first resolved
 * to a folder, then the disc and its title table are opened, and the title set of each listed
 * title is read in turn. Chapter starts and durations are sums of the playback times of cells and
 * program chains. The handles close themselves, and the disc's handle is declared before the IFO
 * handles so that it is closed after them.
 */
#include "platform/devices/mci/DvdDiscStructure.h"

#include "platform/mediafile/MediaLog.h"

#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/ifo_types.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>

namespace {

void LogDvdRead(void*, dvd_logger_level_t, const char* format, va_list arguments)
{
    // vsnprintf cuts longer messages to 511 characters and ends them with a zero.
    char line[512];
    std::vsnprintf(line, sizeof line, format, arguments);
    SendToMediaLog(std::string("libdvdread: ") + line);
}

constexpr dvd_logger_cb kDvdReadLogger{&LogDvdRead};

int FromBcd(std::uint8_t value)
{
    // Each half byte is one decimal digit: 0x59 gives 5 * 10 + 9 = 59.
    return (value >> 4) * 10 + (value & 0x0F);
}

std::uint32_t TimeMs(const dvd_time_t& time)
{
    // The frame byte holds the rate in its top two bits and a BCD frame number below. 0xD5 is rate
    // 3 and frame 15, so 15 * 1000 / 30 adds 500 ms.
    const int frames = FromBcd(time.frame_u & 0x3F);
    const int rate = (time.frame_u >> 6) == 3 ? 30 : 25;
    return static_cast<std::uint32_t>(
        ((FromBcd(time.hour) * 60 + FromBcd(time.minute)) * 60 + FromBcd(time.second)) * 1000 + frames * 1000 / rate);
}

struct DvdCloser {
    void operator()(dvd_reader_t* dvd) const { DVDClose(dvd); }
};
struct IfoCloser {
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};
using DvdHandle = std::unique_ptr<dvd_reader_t, DvdCloser>;
using IfoHandle = std::unique_ptr<ifo_handle_t, IfoCloser>;

std::string DiscFolder(const std::string& path)
{
    std::error_code error;
    // The error_code form does not throw. A path that does not exist is returned unchanged, and
    // the caller's exists check then turns it down.
    if (!std::filesystem::is_regular_file(path, error))
        return path;
    // A file's path names the folder it lies in.
    const std::size_t slash = path.rfind('/');
    // "/disc/VIDEO_TS.IFO" gives "/disc", "/VIDEO_TS.IFO" gives "/" and a bare "VIDEO_TS.IFO"
    // gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

const pgc_t* ProgramChain(const ifo_handle_t* vts, int pgcn)
{
    // Chain numbers count from 1 and the array from 0; a number outside the table gives null, at
    // which ReadTitle stops adding chapters.
    if (vts->vts_pgcit == nullptr || pgcn < 1 || pgcn > vts->vts_pgcit->nr_of_pgci_srp)
        return nullptr;
    return vts->vts_pgcit->pgci_srp[pgcn - 1].pgc;
}

// The start of program pgn within its chain, in milliseconds.
std::uint32_t ProgramStartMs(const pgc_t* pgc, int pgn)
{
    if (pgc->program_map == nullptr || pgc->cell_playback == nullptr || pgn < 1 || pgn > pgc->nr_of_programs)
        return 0;
    // The map gives the program's first cell, counted from 1. A program that begins at cell 5
    // starts after the summed times of cells 1 to 4.
    const int firstCell = pgc->program_map[pgn - 1];
    std::uint32_t start = 0;
    for (int cell = 1; cell < firstCell && cell <= pgc->nr_of_cells; ++cell)
        start += TimeMs(pgc->cell_playback[cell - 1].playback_time);
    return start;
}

void ReadTitle(const ifo_handle_t* vts, int ttn, int chapters, DvdTitleStructure* title)
{
    const vtsi_mat_t* mat = vts->vtsi_mat;
    if (mat != nullptr) {
        title->wide = mat->vts_video_attr.display_aspect_ratio == 3;
        // The stream counts come from the disc, so the loops also stop at the sizes of the
        // attribute arrays, 8 for audio and 32 for subpictures.
        for (int i = 0; i < mat->nr_of_vts_audio_streams && i < 8; ++i) {
            const audio_attr_t& attr = mat->vts_audio_attr[i];
            title->audio.push_back({static_cast<std::uint8_t>(attr.audio_format),
                                    static_cast<std::uint8_t>(attr.channels), attr.lang_code});
        }
        for (int i = 0; i < mat->nr_of_vts_subp_streams && i < 32; ++i) {
            const subp_attr_t& attr = mat->vts_subp_attr[i];
            title->subpictures.push_back({attr.lang_code, attr.code_extension});
        }
    }
    const vts_ptt_srpt_t* ptts = vts->vts_ptt_srpt;
    if (ptts == nullptr || ttn < 1 || ttn > ptts->nr_of_srpts)
        return;
    const ttu_t& unit = ptts->title[ttn - 1];
    std::uint32_t chainOffset = 0;
    int lastChain = 0;
    const pgc_t* lastPgc = nullptr;
    for (int i = 0; i < chapters && i < unit.nr_of_ptts; ++i) {
        const ptt_info_t& ptt = unit.ptt[i];
        const pgc_t* pgc = ProgramChain(vts, ptt.pgcn);
        if (pgc == nullptr)
            break;
        // Chapters in one chain share its offset, and entering another chain adds the length of
        // the one before. If chapters 1 to 3 lie in a chain of 600000 ms, chapter 4 at the start
        // of the next chain starts at 600000.
        if (ptt.pgcn != lastChain) {
            if (lastPgc != nullptr)
                chainOffset += TimeMs(lastPgc->playback_time);
            lastChain = ptt.pgcn;
            lastPgc = pgc;
            title->frameRateBits = static_cast<std::uint8_t>(pgc->playback_time.frame_u >> 6);
        }
        title->chapterStarts.push_back(chainOffset + ProgramStartMs(pgc, ptt.pgn));
    }
    // The offset covers the chains already left, so the last one is added here: 600000 plus a last
    // chain of 300000 gives 900000 ms.
    title->durationMs = chainOffset + (lastPgc != nullptr ? TimeMs(lastPgc->playback_time) : 0);
    if (title->chapterStarts.empty())
        title->chapterStarts.push_back(0);
}

} // namespace

bool ReadDvdDiscStructure(const std::string& path, DvdDiscStructure* disc)
{
    *disc = {};
    // libdvdread keeps a little memory of every open of a path that is not there.
    const std::string folder = DiscFolder(path);
    std::error_code error;
    if (!std::filesystem::exists(folder, error))
        return false;
    DvdHandle dvd(DVDOpen2(nullptr, &kDvdReadLogger, folder.c_str()));
    if (!dvd)
        return false;
    IfoHandle vmg(ifoOpen(dvd.get(), 0));
    if (!vmg || vmg->tt_srpt == nullptr || vmg->vmgi_mat == nullptr)
        return false;
    // Bits 16 to 23 hold the mask: a category of 0x00FE0000 gives 0xFE, which leaves only region 1
    // allowed.
    disc->regionMask = static_cast<std::uint8_t>((vmg->vmgi_mat->vmg_category >> 16) & 0xFF);
    const tt_srpt_t* titles = vmg->tt_srpt;
    // A DVD-Video disc has at most 99 titles.
    for (int i = 0; i < titles->nr_of_srpts && i < 99; ++i) {
        const title_info_t& info = titles->title[i];
        DvdTitleStructure title;
        title.angles = info.nr_of_angles > 0 ? info.nr_of_angles : 1;
        // A title whose title set does not open is still added, with one chapter at 0, so the
        // titles after it keep their numbers.
        IfoHandle vts(ifoOpen(dvd.get(), info.title_set_nr));
        if (vts)
            ReadTitle(vts.get(), info.vts_ttn, info.nr_of_ptts, &title);
        else
            title.chapterStarts.push_back(0);
        disc->titles.push_back(std::move(title));
    }
    return !disc->titles.empty();
}
