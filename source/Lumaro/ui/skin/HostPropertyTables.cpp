#include "Lumaro/ui/skin/HostPropertyTables.h"

#include "Lumaro/ui/skin/SkinValues.h"
#include "Lumaro/ui/skin/ThemeDefinitions.h"

#include <cstddef>

namespace {

template <size_t count>
constexpr ChildPropertyTable Entry(const wchar_t* childName, const PropertyTable (&records)[count], bool repeated)
{
    return {childName, records, static_cast<LONG>(count), repeated ? 1 : 0};
}

#define FIELD(Type, member) static_cast<LONG>(offsetof(Type, member))

const PropertyTable kImageDefinitionRecords[] = {
    {L"name", ptString, FIELD(ImageDefinition, name)},
    {L"loop", ptBoolean, FIELD(ImageDefinition, loop)},
    {L"frameInterval", ptInteger, FIELD(ImageDefinition, frameInterval)},
    {L"design-size", ptPosition, FIELD(ImageDefinition, designSize)},
    {L"tileVer", ptBoolean, FIELD(ImageDefinition, tileVertical)},
    {L"tileHor", ptBoolean, FIELD(ImageDefinition, tileHorizontal)},
    {L"image", ptImageSource, FIELD(ImageDefinition, imagePath)},
    {L"left", ptInteger, FIELD(ImageDefinition, placement[0])},
    {L"hcenter", ptInteger, FIELD(ImageDefinition, placement[1])},
    {L"right", ptInteger, FIELD(ImageDefinition, placement[2])},
    {L"top", ptInteger, FIELD(ImageDefinition, placement[3])},
    {L"vcenter", ptInteger, FIELD(ImageDefinition, placement[4])},
    {L"bottom", ptInteger, FIELD(ImageDefinition, placement[5])},
};

const PropertyTable kImageFrameRecords[] = {
    {L"image", ptImageSource, FIELD(ImageFrame, imagePath)},
};

const PropertyTable kThemeFontRecords[] = {
    {L"name", ptString, FIELD(ThemeFont, name)},           {L"style", ptFontStyle, FIELD(ThemeFont, style)},
    {L"align", ptAlignment, FIELD(ThemeFont, align)},      {L"valign", ptAlignment, FIELD(ThemeFont, verticalAlign)},
    {L"trimming", ptTrimming, FIELD(ThemeFont, trimming)},
};

const PropertyTable kThemeSoundRecords[] = {
    {L"name", ptString, FIELD(ThemeSound, name)},
    {L"file", ptSoundFile, FIELD(ThemeSound, file)},
    {L"highpri", ptBoolean, FIELD(ThemeSound, highPriority)},
};

const PropertyTable kControlBaseRecords[] = {
    {L"id", ptString, FIELD(ControlBaseValues, id)},
    {L"pos", ptPosition, FIELD(ControlBaseValues, position)},
    {L"size", ptPosition, FIELD(ControlBaseValues, size)},
    {L"resize", ptResize, FIELD(ControlBaseValues, resize)},
    {L"visible", ptBoolean, FIELD(ControlBaseValues, visible)},
    {L"disabled", ptBoolean, FIELD(ControlBaseValues, disabled)},
};

const PropertyTable kControlEffectsRecords[] = {
    {L"visibility-off-effect", ptEffect, FIELD(ControlEffectValues, effects[1])},
    {L"visibility-on-effect", ptEffect, FIELD(ControlEffectValues, effects[0])},
    {L"yield-on-effect", ptEffect, FIELD(ControlEffectValues, effects[2])},
    {L"yield-off-effect", ptEffect, FIELD(ControlEffectValues, effects[3])},
    {L"forward-in-effect", ptEffect, FIELD(ControlEffectValues, effects[4])},
    {L"forward-out-effect", ptEffect, FIELD(ControlEffectValues, effects[5])},
    {L"backward-in-effect", ptEffect, FIELD(ControlEffectValues, effects[6])},
    {L"backward-out-effect", ptEffect, FIELD(ControlEffectValues, effects[7])},
    {L"splash-in-effect", ptEffect, FIELD(ControlEffectValues, effects[8])},
    {L"splash-out-effect", ptEffect, FIELD(ControlEffectValues, effects[9])},
    {L"disable-effect", ptEffect, FIELD(ControlEffectValues, effects[10])},
    {L"enable-effect", ptEffect, FIELD(ControlEffectValues, effects[11])},
    {L"overlay-effect", ptEffect, FIELD(ControlEffectValues, effects[12])},
    {L"focus-sound", ptSound, FIELD(ControlEffectValues, sounds[0])},
    {L"select-sound", ptSound, FIELD(ControlEffectValues, sounds[1])},
    {L"visibility-on-sound", ptSound, FIELD(ControlEffectValues, sounds[2])},
    {L"visibility-off-sound", ptSound, FIELD(ControlEffectValues, sounds[3])},
    {L"page-in-sound", ptSound, FIELD(ControlEffectValues, sounds[4])},
    {L"page-out-sound", ptSound, FIELD(ControlEffectValues, sounds[5])},
    {L"tooltip", ptString, FIELD(ControlEffectValues, tooltip)},
};

const PropertyTable kLayoutGroupRecords[] = {
    {L"dir", ptDirection, FIELD(LayoutGroupValues, vertical)},
    {L"id", ptString, FIELD(LayoutGroupValues, id)},
    {L"image", ptImage, FIELD(LayoutGroupValues, image)},
    {L"collapsed", ptBoolean, FIELD(LayoutGroupValues, collapsed)},
    {L"collapseeffecttime", ptInteger, FIELD(LayoutGroupValues, collapseEffectTime)},
    {L"clip", ptBoolean, FIELD(LayoutGroupValues, clip)},
    {L"refposid", ptString, FIELD(LayoutGroupValues, referencePositionId)},
    {L"refpos", ptReferencePosition, FIELD(LayoutGroupValues, referencePosition)},
    {L"refwid", ptString, FIELD(LayoutGroupValues, referenceWidthId)},
    {L"refhid", ptString, FIELD(LayoutGroupValues, referenceHeightId)},
    {L"sizemin", ptPosition, FIELD(LayoutGroupValues, minimumSize)},
    {L"control1", ptFloat, FIELD(LayoutGroupValues, controlPoint1)},
    {L"control2", ptFloat, FIELD(LayoutGroupValues, controlPoint2)},
};

#undef FIELD

} // namespace

const ChildPropertyTable kImageDefinitionTables[2] = {
    Entry(nullptr, kImageDefinitionRecords, false),
    Entry(L"frame", kImageFrameRecords, true),
};
const ChildPropertyTable kThemeFontTable = Entry(nullptr, kThemeFontRecords, false);
const ChildPropertyTable kThemeSoundTable = Entry(nullptr, kThemeSoundRecords, false);
const ChildPropertyTable kControlBaseTable = Entry(nullptr, kControlBaseRecords, false);
const ChildPropertyTable kControlEffectsTable = Entry(nullptr, kControlEffectsRecords, false);
const ChildPropertyTable kLayoutGroupTable = Entry(nullptr, kLayoutGroupRecords, false);
