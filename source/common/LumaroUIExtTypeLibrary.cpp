/*
 * Gives the script layer a list of named numbers, so that scripts can use the program's
 * enumerators by name. One macro turns an enumerator into a pair of its spelling and its value,
 * and a second one adapts the first to the list macro that yields the VMSG members. The whole list
 * goes over in a single RegisterTypeLibrary call. Names and values both come from the enumerators
 * themselves, so the two cannot drift apart.
 */
#include "common/LumaroUIExtTypeLibrary.h"

#include "common/FileQueue.h"
#include "common/MediaFileTypes.h"
#include "idl/LumaroLibraryObjects.h"
#include "idl/LumaroOSD.h"
#include "idl/LumaroPlayer.h"
#include "idl/MediaScanPathType.h"
#include "idl/OSDScreenMode.h"
#include "idl/ShutdownMethod.h"
#include "idl/SourceType.h"
#include "idl/Vmsg.h"
#include "platform/script/TypeLibraries.h"

// The # operator turns the argument into a string exactly as it is spelled, and ## puts the L in
// front to make it a wide literal. The same argument, cast to LONG, supplies the number:
// stypeVideo becomes the pair L"stypeVideo" and 2. Because the spelling is what scripts see,
// renaming an enumerator also renames the script constant, and a script that uses the old name no
// longer finds it here.
#define LUMARO_CONSTANT(name)                                                                                          \
    TypeLibraryConstant                                                                                                \
    {                                                                                                                  \
        L## #name, static_cast<LONG>(name)                                                                             \
    }
// The list macro passes a name and a value for each member, but the value is ignored here: the
// number is taken from the enumerator of that name. The comma at the end belongs to the macro
// because the list expands to entries with nothing between them; the one left after the last entry
// is allowed in a braced list.
#define LUMARO_VMSG_CONSTANT(name, value) LUMARO_CONSTANT(name),

// An enumerator added to one of these enumerations reaches scripts only when it gets its own line
// here, whereas a new VMSG member comes along through its list macro. A misspelt or removed
// enumerator stops the build, since each entry also uses the name as a value. Changing an
// enumerator's number changes what scripts get for it after the next build.
void RegisterLumaroUIExtTypeLibrary()
{
    RegisterTypeLibrary(LIBID_LumaroUIExt, 1, 0,
                        {
                            LUMARO_CONSTANT(stypeNil),
                            LUMARO_CONSTANT(stypeAudio),
                            LUMARO_CONSTANT(stypeVideo),
                            LUMARO_CONSTANT(stypeCDImg),
                            LUMARO_CONSTANT(stypePlaylist),
                            LUMARO_CONSTANT(stypePicture),
                            LUMARO_CONSTANT(stypeSubtitle),
                            LUMARO_CONSTANT(stypeMetaData),
                            LUMARO_CONSTANT(stypeOther),
                            LUMARO_CONSTANT(msptNotMedia),
                            LUMARO_CONSTANT(msptNotDetermined),
                            LUMARO_CONSTANT(msptMixed),
                            LUMARO_CONSTANT(msptMusic),
                            LUMARO_CONSTANT(msptOtherAudio),
                            LUMARO_CONSTANT(msptMovie),
                            LUMARO_CONSTANT(msptMusicVideo),
                            LUMARO_CONSTANT(msptOtherVideo),
                            LUMARO_CONSTANT(msptPicture),
                            LUMARO_CONSTANT(srctNonuser),
                            LUMARO_CONSTANT(srctUser),
                            LUMARO_CONSTANT(mmNone),
                            LUMARO_CONSTANT(mmFolder),
                            LUMARO_CONSTANT(autoplaylistNil),
                            LUMARO_CONSTANT(autoplaylistTop25Music),
                            LUMARO_CONSTANT(autoplaylistTop10Video),
                            LUMARO_CONSTANT(autoplaylistLast25Music),
                            LUMARO_CONSTANT(autoplaylistLast10Video),
                            LUMARO_CONSTANT(autoplaylistFavoriteMusic),
                            LUMARO_CONSTANT(autoplaylistFavoriteVideo),
                            LUMARO_CONSTANT(autoplaylistNewMusic),
                            LUMARO_CONSTANT(autoplaylistNewVideo),
                            LUMARO_CONSTANT(dtypeUnknown),
                            LUMARO_CONSTANT(dtypeCD),
                            LUMARO_CONSTANT(dtypeVCD),
                            LUMARO_CONSTANT(dtypeDVD),
                            LUMARO_CONSTANT(dtypeDisk),
                            LUMARO_CONSTANT(psmStart),
                            LUMARO_CONSTANT(psmRestart),
                            LUMARO_CONSTANT(psmResume),
                            LUMARO_CONSTANT(pdtPicture),
                            LUMARO_CONSTANT(pdtAudioVideo),
                            LUMARO_CONSTANT(pdtCD),
                            LUMARO_CONSTANT(pdtDVD),
                            LUMARO_CONSTANT(pdtVCD),
                            LUMARO_CONSTANT(adAuto),
                            LUMARO_CONSTANT(adSoft),
                            LUMARO_CONSTANT(adHard),
                            LUMARO_CONSTANT(playermodeSingle),
                            LUMARO_CONSTANT(playermodePlaylist),
                            LUMARO_CONSTANT(playermodeVCD),
                            LUMARO_CONSTANT(playermodeDVD),
                            LUMARO_CONSTANT(playermodeCD),
                            LUMARO_CONSTANT(playermodeTV),
                            LUMARO_CONSTANT(osmOverlay),
                            LUMARO_CONSTANT(osmVMR9),
                            LUMARO_CONSTANT(osmXcard),
                            LUMARO_CONSTANT(mbYes),
                            LUMARO_CONSTANT(mbNo),
                            LUMARO_CONSTANT(mbYesNo),
                            LUMARO_CONSTANT(mbOK),
                            LUMARO_CONSTANT(mbCancel),
                            LUMARO_CONSTANT(mbSkip),
                            LUMARO_CONSTANT(mbCancel2),
                            LUMARO_CONSTANT(mbSkipCancel),
                            LUMARO_CONSTANT(nrtDetails),
                            LUMARO_CONSTANT(nrtDismiss),
                            LUMARO_CONSTANT(smNil),
                            LUMARO_CONSTANT(smClose),
                            LUMARO_CONSTANT(smRestart),
                            LUMARO_CONSTANT(smReboot),
                            LUMARO_CONSTANT(smTurnOff),
                            LUMARO_CONSTANT(smHibernate),
                            LUMARO_CONSTANT(smStandby),
                            LUMARO_VMSG_LIST(LUMARO_VMSG_CONSTANT) // every member of VMSG
                        });
}
