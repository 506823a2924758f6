// The resource checkpoints of the page stack. An entry records the engine's atlas, the
// lengths of its font, image-texture, image and sound tables and their load counters
// when it is pushed, before its page's own resources become global (whichever thread
// loaded the page); a navigation that replaces the entry, and a Back that removes it
// once the page left has played its exit, return the engine to that record, so what the
// removed pages acquired goes with them. A page that goes without being shown takes its
// resources along, and unloading everything destroys every table.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/pages/PageStackEntry.h"
#include "Lumaro/ui/pages/SoundResource.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ImageTexture.h"
#include "Lumaro/ui/resources/ThemeResources.h"
#include "Lumaro/ui/skin/Theme.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

namespace {

// The addresses of the entries about to be destroyed, which the theme must let go of.
template <class... Lists>
std::unordered_set<const void*> AddressesOf(const Lists&... lists)
{
    std::unordered_set<const void*> gone;
    const auto add = [&gone](const auto& entries) {
        for (const auto& entry : entries)
            gone.insert(entry.get());
    };
    (add(lists), ...);
    return gone;
}

// The entries of a loading page's own table, taken out with the table.
template <class Tables>
auto TakeTableOf(Tables& tables, Page* page)
{
    decltype(tables.begin()->second.TakeFrom(0)) entries;
    if (auto found = tables.find(page); found != tables.end()) {
        entries = found->second.TakeFrom(0);
        tables.erase(found);
    }
    return entries;
}

} // namespace

ResourceCheckpoint ThemeResources::TakeCheckpoint()
{
    CriticalSectionLock hold(engine_.EngineLock());
    const FrameState& state = engine_.Frame().Drawing();
    ResourceCheckpoint checkpoint;
    checkpoint.atlas = state.atlas.Atlas().Save();
    checkpoint.fontCount = engine_.Frame().Fonts().Count();
    checkpoint.imageTextureCount = state.imageTextures.Count();
    checkpoint.imageCount = state.images.Count();
    checkpoint.soundCount = sounds_.size();
    checkpoint.loadedImageCount = state.atlas.LoadedCount();
    checkpoint.packedImageCount = state.atlas.PackedCount();
    checkpoint.loadedTextureCount = state.loadedTextureCount;
    checkpoint.processedTextureCount = state.processedTextureCount;
    checkpoint.loadedSoundCount = loadedSoundCount_;
    return checkpoint;
}

void ThemeResources::RestoreCheckpoint(const ResourceCheckpoint& checkpoint)
{
    // Taken out under the lock the render code reads the tables with; destroyed after
    // the theme has let go of them.
    std::vector<std::unique_ptr<FontHandle>> fonts;
    std::vector<std::unique_ptr<ImageTexture>> textures;
    std::vector<std::unique_ptr<ImageResource>> images;
    {
        CriticalSectionLock hold(engine_.EngineLock());
        FrameState& state = engine_.Frame().Drawing();
        state.atlas.Restore(checkpoint.atlas, checkpoint.loadedImageCount, checkpoint.packedImageCount);
        const size_t pages = static_cast<size_t>(checkpoint.atlas.pageCount);
        if (state.pageTextures.size() > pages)
            state.pageTextures.resize(pages);
        if (state.pageStale.size() > pages)
            state.pageStale.resize(pages);
        fonts = engine_.Frame().Fonts().TakeFrom(checkpoint.fontCount);
        textures = state.imageTextures.TakeFrom(checkpoint.imageTextureCount);
        images = state.images.TakeFrom(checkpoint.imageCount);
        state.loadedTextureCount = checkpoint.loadedTextureCount;
        // A processed count is only lowered: a device released meanwhile has its
        // textures made again from 0.
        state.processedTextureCount =
            std::min({state.processedTextureCount, checkpoint.loadedTextureCount, checkpoint.processedTextureCount});
    }
    std::vector<SoundResourcePtr> sounds;
    if (sounds_.size() > checkpoint.soundCount) {
        sounds.assign(std::make_move_iterator(sounds_.begin() + static_cast<std::ptrdiff_t>(checkpoint.soundCount)),
                      std::make_move_iterator(sounds_.end()));
        sounds_.resize(checkpoint.soundCount);
    }
    loadedSoundCount_ = std::min(checkpoint.loadedSoundCount, static_cast<LONG>(sounds_.size()));
    ForgetResources(AddressesOf(fonts, textures, images, sounds));
}

void ThemeResources::KeepLeftCheckpoint(const ResourceCheckpoint& checkpoint)
{
    CriticalSectionLock hold(engine_.EngineLock());
    leftCheckpoint_ = checkpoint;
    acquisitionsWhenLeft_ = acquisitions_;
    stackSizeWhenLeft_ = engine_.Pages().StackSize();
}

void ThemeResources::FreeLeftResources()
{
    std::optional<ResourceCheckpoint> checkpoint;
    {
        CriticalSectionLock hold(engine_.EngineLock());
        checkpoint = std::exchange(leftCheckpoint_, std::nullopt);
        // A page acquired since (it may share what the removed pages acquired) or pushed
        // since (its checkpoint holds it): the resources stay until a later return.
        if (!checkpoint || acquisitions_ != acquisitionsWhenLeft_ || engine_.Pages().StackSize() != stackSizeWhenLeft_)
            return;
    }
    RestoreCheckpoint(*checkpoint);
}

void ThemeResources::ReleaseResourceTables()
{
    std::vector<std::unique_ptr<FontHandle>> fonts;
    std::vector<std::unique_ptr<ImageTexture>> textures;
    std::vector<std::unique_ptr<ImageResource>> images;
    std::vector<SoundResourcePtr> sounds;
    {
        CriticalSectionLock hold(engine_.EngineLock());
        FrameState& state = engine_.Frame().Drawing();
        state.atlas.Reset();
        state.pageTextures.clear();
        state.pageStale.clear();
        // The last frames' layers name the atlas pages: the next frames are drawn whole.
        state.overlayPrevious.entries.clear();
        state.xcardPrevious.entries.clear();
        state.fullRedrawOverlay = true;
        state.fullRedrawXcard = true;
        fonts = engine_.Frame().Fonts().TakeFrom(0);
        textures = state.imageTextures.TakeFrom(0);
        images = state.images.TakeFrom(0);
        state.loadedTextureCount = 0;
        state.processedTextureCount = 0;
        sounds = std::exchange(sounds_, {});
        loadedSoundCount_ = 0;
        leftCheckpoint_.reset();
    }
    ForgetResources(AddressesOf(fonts, textures, images, sounds));
}

void ThemeResources::RepackAtlasCheckpoints()
{
    CriticalSectionLock hold(engine_.EngineLock());
    ImageAtlasBuilder& atlas = engine_.Frame().Drawing().atlas;
    const auto repack = [&](ResourceCheckpoint& checkpoint) {
        engine_.Frame().PackImageAtlas(checkpoint.imageCount);
        checkpoint.atlas = atlas.Atlas().Save();
        checkpoint.loadedImageCount = atlas.LoadedCount();
        checkpoint.packedImageCount = atlas.PackedCount();
    };
    for (std::size_t index = 0; index < engine_.Pages().StackSize(); ++index)
        repack(engine_.Pages().StackEntry(index)->checkpoint);
    // Above every entry's: the removed entries lay above them.
    if (leftCheckpoint_)
        repack(*leftCheckpoint_);
}

void ThemeResources::ReleaseLoadingResources(Page* page)
{
    // Nothing is left to release once the engine's drawing state went (its destruction).
    if (engine_.Destroying())
        return;
    std::vector<std::unique_ptr<ImageResource>> images;
    std::vector<std::unique_ptr<FontHandle>> fonts;
    std::vector<std::unique_ptr<ImageTexture>> textures;
    std::vector<SoundResourcePtr> sounds;
    {
        // A page made on the worker may go there while the interface thread loads another.
        CriticalSectionLock hold(engine_.EngineLock());
        images = TakeTableOf(engine_.Frame().Drawing().loadingImages, page);
        fonts = TakeTableOf(engine_.Frame().Drawing().loadingFonts, page);
        textures = TakeTableOf(engine_.Frame().Drawing().loadingTextures, page);
        if (auto found = loadingSounds_.find(page); found != loadingSounds_.end()) {
            sounds = std::move(found->second);
            loadingSounds_.erase(found);
        }
    }
    ForgetResources(AddressesOf(images, fonts, textures, sounds));
}

void ThemeResources::ForgetResources(const std::unordered_set<const void*>& gone)
{
    // A definition a page added to the global theme while it loaded holds what that page
    // acquired; the next page that attaches the theme takes it again.
    if (skin_ && !gone.empty())
        GlobalTheme().ForgetResources(gone);
}
