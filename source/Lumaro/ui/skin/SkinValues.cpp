#include "Lumaro/ui/skin/SkinValues.h"

#include "platform/com/TaskMem.h"

ControlBaseValues::~ControlBaseValues()
{
    CoTaskMemFree(id);
}

// The effect objects and sound handles belong to the site, which drops them itself.
ControlEffectValues::~ControlEffectValues()
{
    for (EffectReference& effect : effects)
        CoTaskMemFree(effect.effectText);
    for (NamedHandle& sound : sounds)
        CoTaskMemFree(sound.name);
    CoTaskMemFree(tooltip);
}

LayoutGroupValues::~LayoutGroupValues()
{
    CoTaskMemFree(id);
    CoTaskMemFree(image.name);
    CoTaskMemFree(referencePositionId);
    CoTaskMemFree(referenceWidthId);
    CoTaskMemFree(referenceHeightId);
}
