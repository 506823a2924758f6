#include "platform/dshow/dvd/DvdDisc.h"

#include "platform/dshow/dvd/DvdLibraries.h"
#include "platform/mediafile/MediaLog.h"
#include "platform/registry/ProductSettings.h"

#include <cstdio>
#include <memory>

namespace dvd {

using namespace dvdlib;

namespace {

void LogReaderMessage(void*, dvd_logger_level_t level, const char* format, va_list arguments)
{
    if (level != DVD_LOGGER_LEVEL_DEBUG)
        LogDvdLibraryMessage(format, arguments);
}

constexpr dvd_logger_cb kReaderLogger = {LogReaderMessage};

struct ReaderClose {
    void operator()(dvd_reader_t* reader) const { DVDClose(reader); }
};
struct IfoClose {
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};

AudioCoding CodingOf(unsigned format)
{
    switch (format) {
    case 2:
    case 3:
        return AudioCoding::kMpeg;
    case 4:
        return AudioCoding::kLpcm;
    case 6:
        return AudioCoding::kDts;
    default:
        return AudioCoding::kAc3;
    }
}

} // namespace

void LogDvdLibraryMessage(const char* format, va_list arguments)
{
    char line[512];
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    if (length > 0)
        SendToMediaLog(std::string("DVD: ") + line);
}

HRESULT ReadDiscFacts(const std::string& folder, DiscFacts* facts)
{
    *facts = DiscFacts();
    std::unique_ptr<dvd_reader_t, ReaderClose> reader(DVDOpen2(nullptr, &kReaderLogger, folder.c_str()));
    if (!reader)
        return E_FAIL;
    std::unique_ptr<ifo_handle_t, IfoClose> manager(ifoOpen(reader.get(), 0));
    if (!manager || !manager->vmgi_mat)
        return E_FAIL;
    facts->excludedRegions = static_cast<std::uint8_t>(manager->vmgi_mat->vmg_category >> 16);
    unsigned char id[16] = {};
    if (DVDDiscID(reader.get(), id) == 0) {
        for (int index = 0; index < 8; ++index)
            facts->discId = facts->discId << 8 | id[index];
    }
    std::unique_ptr<ifo_handle_t, IfoClose> titleSet(ifoOpen(reader.get(), 1));
    if (titleSet && titleSet->vtsi_mat) {
        const vtsi_mat_t& info = *titleSet->vtsi_mat;
        facts->video.pal = info.vts_video_attr.video_format == 1;
        facts->video.height = facts->video.pal ? 576 : 480;
        facts->video.wide = info.vts_video_attr.display_aspect_ratio == 3;
        static constexpr int kWidths[] = {720, 704, 352, 352};
        facts->video.width = kWidths[info.vts_video_attr.picture_size & 3];
        if (info.vts_video_attr.picture_size == 3)
            facts->video.height /= 2;
        if (info.nr_of_vts_audio_streams > 0) {
            const audio_attr_t& audio = info.vts_audio_attr[0];
            facts->audioCoding = CodingOf(audio.audio_format);
            facts->audioChannels = audio.channels + 1;
            facts->audioSampleRate = audio.sample_frequency == 1 ? 96000 : 48000;
        }
    }
    return S_OK;
}

bool RegionPlays(std::uint8_t excludedRegions, unsigned region)
{
    if (region == 0 || region > 8)
        return true;
    return (excludedRegions & (1u << (region - 1))) == 0;
}

unsigned DvdRegionSetting()
{
    DWORD value = 0;
    return ReadProductDword(L"DvdRegion", &value) ? value : 0;
}

} // namespace dvd
