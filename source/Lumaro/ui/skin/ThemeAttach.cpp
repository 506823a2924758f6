// Attaching a theme to its engine: the definitions take the engine's shared pictures,
// fonts and sounds they name, which drawing and playing then use, and let go of those
// the engine destroys.
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/skin/Theme.h"

namespace {

// How the quads of a definition's picture are cut: 0 without a picture, 1 whole, 2
// sliced across, 3 sliced down, 4 both.
LONG DrawModeOf(const ImageDefinition& definition)
{
    if (!definition.image)
        return 0;
    const LONG* slices = definition.placement;
    const bool across = slices[0] || slices[1] || slices[2];
    const bool down = slices[3] || slices[4] || slices[5];
    if (across && down)
        return 4;
    return down ? 3 : (across ? 2 : 1);
}

} // namespace

void Theme::AttachToEngine(OsdEngine& engine)
{
    for (const auto& definition : imageDefs_) {
        // A definition without a picture takes none for its frames either.
        if (definition->imagePath && *definition->imagePath) {
            engine.Frame().AcquireImage(definition->imagePath, definition->designSize[0], definition->designSize[1],
                                        &definition->image);
            for (const auto& frame : definition->frames)
                engine.Frame().AcquireImage(frame->imagePath, frame->width, frame->height, &frame->image);
        }
        definition->drawMode = DrawModeOf(*definition);
    }
    for (const auto& font : fonts_)
        engine.Frame().AcquireFont(font->style, &font->font);
    for (const auto& sound : sounds_)
        engine.Resources().AcquireSound(sound->file, &sound->sound);
}

void Theme::AttachBackground(OsdEngine& engine)
{
    if (!backgroundPicture.empty())
        engine.Frame().AcquireImage(backgroundPicture.c_str(), 0, 0, &backgroundImage);
    if (!backgroundSound.empty())
        engine.Resources().AcquireSound(backgroundSound.c_str(), &backgroundSoundResource);
}

void Theme::ForgetResources(const std::unordered_set<const void*>& gone)
{
    const auto forget = [&gone](auto*& resource) {
        if (resource && gone.count(resource))
            resource = nullptr;
    };
    for (const auto& definition : imageDefs_) {
        forget(definition->image);
        for (const auto& frame : definition->frames)
            forget(frame->image);
        definition->drawMode = DrawModeOf(*definition);
    }
    for (const auto& font : fonts_)
        forget(font->font);
    for (const auto& sound : sounds_)
        forget(sound->sound);
    forget(backgroundImage);
    forget(backgroundSoundResource);
}
