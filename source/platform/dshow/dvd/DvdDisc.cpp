/*
 * Reads a DVD folder's region, parental, identity, picture and sound facts through the dvdread
 * library, and answers from them whether a title may play. ReadDiscFacts opens the disc, fills one
 * DiscFacts record and closes all handles before it returns; the region and parental checks then
 * work on plain values without touching the disc. Only a disc or manager table that cannot be
 * opened is an error, while other absent tables leave defaults. Where a check lacks the facts to
 * decide, it lets the title play.
 */
#include "platform/dshow/dvd/DvdDisc.h"

#include "platform/dshow/dvd/DvdLibraries.h"
#include "platform/mediafile/MediaLog.h"
#include "platform/registry/ProductSettings.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

namespace dvd {

using namespace dvdlib;

namespace {

// Debug messages are dropped; the other levels share one path to the media log.
void LogReaderMessage(void*, dvd_logger_level_t level, const char* format, va_list arguments)
{
    if (level != DVD_LOGGER_LEVEL_DEBUG)
        LogDvdLibraryMessage(format, arguments);
}

// Has static storage, so the pointer given to DVDOpen2 stays valid for as long as the reader
// lives.
constexpr dvd_logger_cb kReaderLogger = {LogReaderMessage};

// unique_ptr skips its deleter for a null pointer, so a failed open is never passed to DVDClose;
// the same holds for IfoClose.
struct ReaderClose {
    void operator()(dvd_reader_t* reader) const { DVDClose(reader); }
};
struct IfoClose {
    void operator()(ifo_handle_t* ifo) const { ifoClose(ifo); }
};

// Maps the disc's audio format code. AC-3 is code 0 and has no case of its own, so it shares the
// default with unknown codes.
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

// The disc's parental management information, as far as the disc's tables hold it.
void ReadParentalFacts(dvd_reader_t* reader, const ifo_handle_t& manager, DiscFacts* facts)
{
    if (const ptl_mait_t* table = manager.ptl_mait; table && table->countries) {
        for (int index = 0; index < table->nr_of_countries; ++index) {
            const ptl_mait_country_t& country = table->countries[index];
            // A country without masks gets no entry, so a later lookup finds nothing and allows
            // the title.
            if (!country.pf_ptl_mai)
                continue;
            ParentalCountry entry;
            entry.code = country.country_code;
            for (int set = 0; set <= table->nr_of_vtss; ++set) {
                // The bound is inclusive because the table has one row more than there are title
                // sets: row 0 belongs to the video manager. Keeping it lets levelMasks be indexed
                // by title set number directly.
                std::array<std::uint16_t, 8> masks{};
                std::copy(std::begin(country.pf_ptl_mai[set]), std::end(country.pf_ptl_mai[set]), masks.begin());
                entry.levelMasks.push_back(masks);
            }
            facts->parentalCountries.push_back(std::move(entry));
        }
    }
    // Without country masks the titles' own masks could not be tested, so the title sets are not
    // opened at all.
    if (facts->parentalCountries.empty() || !manager.tt_srpt || !manager.tt_srpt->title)
        return;
    // Open title sets, indexed by their number, so that titles in the same set share one handle.
    // They close on return, before the caller's reader does.
    std::vector<std::unique_ptr<ifo_handle_t, IfoClose>> titleSets;
    for (int index = 0; index < manager.tt_srpt->nr_of_srpts; ++index) {
        const title_info_t& info = manager.tt_srpt->title[index];
        ParentalTitle title{info.title_set_nr, 0};
        if (titleSets.size() <= info.title_set_nr)
            titleSets.resize(info.title_set_nr + 1u);
        auto& titleSet = titleSets[info.title_set_nr];
        if (!titleSet && info.title_set_nr > 0)
            titleSet.reset(ifoOpen(reader, info.title_set_nr));
        const vts_ptt_srpt_t* parts = titleSet ? titleSet->vts_ptt_srpt : nullptr;
        const pgcit_t* chains = titleSet ? titleSet->vts_pgcit : nullptr;
        // Numbers on the disc start at 1, so each is checked against its table before 1 is taken
        // off. Title 2 of its set reads title[1]; if its first part names chain 5, the mask comes
        // from pgci_srp[4].
        if (parts && chains && parts->title && chains->pgci_srp && info.vts_ttn >= 1
            && info.vts_ttn <= parts->nr_of_srpts && parts->title[info.vts_ttn - 1].nr_of_ptts > 0) {
            const unsigned chain = parts->title[info.vts_ttn - 1].ptt[0].pgcn;
            if (chain >= 1 && chain <= chains->nr_of_pgci_srp)
                title.ids = chains->pgci_srp[chain - 1].ptl_id_mask;
        }
        // Added even when no mask was found, with ids 0, because the place in the list is the
        // title number less one.
        facts->parentalTitles.push_back(title);
    }
}

} // namespace

// A longer message is cut to 511 characters and still terminated; empty text and formatting errors
// are not logged.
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
    // Declared before the table handles so that it is destroyed after them: they must be closed
    // while the reader is still open.
    std::unique_ptr<dvd_reader_t, ReaderClose> reader(DVDOpen2(nullptr, &kReaderLogger, folder.c_str()));
    if (!reader)
        return E_FAIL;
    std::unique_ptr<ifo_handle_t, IfoClose> manager(ifoOpen(reader.get(), 0));
    if (!manager || !manager->vmgi_mat)
        return E_FAIL;
    // Bits 16 to 23 hold the excluded regions, one bit each: 0x00FE0000 gives 0xFE, which leaves
    // only region 1 playable.
    facts->excludedRegions = static_cast<std::uint8_t>(manager->vmgi_mat->vmg_category >> 16);
    ReadParentalFacts(reader.get(), *manager, facts);
    unsigned char id[16] = {};
    if (DVDDiscID(reader.get(), id) == 0) {
        // Packs the first eight of the sixteen bytes, the first one highest; if the library gives
        // no id, discId keeps its default.
        for (int index = 0; index < 8; ++index)
            facts->discId = facts->discId << 8 | id[index];
    }
    // Picture and sound are taken from the first title set alone; if it does not open, their
    // defaults stay and the call still succeeds.
    std::unique_ptr<ifo_handle_t, IfoClose> titleSet(ifoOpen(reader.get(), 1));
    if (titleSet && titleSet->vtsi_mat) {
        const vtsi_mat_t& info = *titleSet->vtsi_mat;
        facts->video.pal = info.vts_video_attr.video_format == 1;
        facts->video.height = facts->video.pal ? 576 : 480;
        facts->video.wide = info.vts_video_attr.display_aspect_ratio == 3;
        static constexpr int kWidths[] = {720, 704, 352, 352};
        facts->video.width = kWidths[info.vts_video_attr.picture_size & 3];
        // Sizes 2 and 3 are both 352 wide, but 3 has half the lines: 288 for PAL, 240 for NTSC.
        if (info.vts_video_attr.picture_size == 3)
            facts->video.height /= 2;
        if (info.nr_of_vts_audio_streams > 0) {
            const audio_attr_t& audio = info.vts_audio_attr[0];
            facts->audioCoding = CodingOf(audio.audio_format);
            // The disc stores the channel count less one, so 5 means six channels.
            facts->audioChannels = audio.channels + 1;
            facts->audioSampleRate = audio.sample_frequency == 1 ? 96000 : 48000;
        }
    }
    return S_OK;
}

bool RegionPlays(std::uint8_t excludedRegions, unsigned region)
{
    // Region 0 means none is set; it also keeps the shift below from going negative.
    if (region == 0 || region > 8)
        return true;
    return (excludedRegions & (1u << (region - 1))) == 0;
}

// Looks up the country's mask for the title's set and level, and allows the title if it shares a
// bit with the title's own mask: 0x0003 against ids 0x0004 shares none and refuses. An unknown
// title, level or country, or a title with ids 0, plays.
bool TitlePlaysAtParentalLevel(const DiscFacts& facts, int title, unsigned long level, const std::uint8_t country[2])
{
    if (level < 1 || level > 8 || title < 1 || static_cast<size_t>(title) > facts.parentalTitles.size())
        return true;
    const ParentalTitle& entry = facts.parentalTitles[title - 1];
    // The first letter goes in the high byte, so US becomes 0x5553.
    const std::uint16_t code = static_cast<std::uint16_t>(country[0] << 8 | country[1]);
    const auto found = std::find_if(facts.parentalCountries.begin(), facts.parentalCountries.end(),
                                    [&](const ParentalCountry& candidate) { return candidate.code == code; });
    if (entry.ids == 0 || found == facts.parentalCountries.end() || entry.titleSet < 0
        || static_cast<size_t>(entry.titleSet) >= found->levelMasks.size())
        return true;
    return (found->levelMasks[entry.titleSet][level - 1] & entry.ids) != 0;
}

// An unreadable setting gives 0, which RegionPlays takes as no restriction.
unsigned DvdRegionSetting()
{
    DWORD value = 0;
    return ReadProductDword(L"DvdRegion", &value) ? value : 0;
}

} // namespace dvd
