/*
 * Keeps one list of name and number pairs and builds from it an unscoped enumeration of int, with
 * the size of the number range beside it. Code that needs the pairs defines a macro of two
 * parameters and hands it to the list macro, which expands it once for each row, in ascending
 * order. The numbers stand in the rows rather than being counted, so moving a row does not change
 * its number. They run from 0 without a gap or a repeat, so a table indexed by number has no
 * holes. As numbers also leave the program's own C++ code, a new command belongs at the end, with
 * the next free number.
 */
#pragma once
// The command numbers every input ends as (type library LumaroUIExt, enumeration VMSG,
// 0 to 87): map files name them, page scripts and the player receive them. The list
// macro gives each member's name and number to whoever needs both (the name tables,
// the type library).
#define LUMARO_VMSG_LIST(X)                                                                                            \
    X(vmsgNil, 0)                                                                                                      \
    X(vmsgOSD, 1)                                                                                                      \
    X(vmsgLeft, 2)                                                                                                     \
    X(vmsgRight, 3)                                                                                                    \
    X(vmsgUp, 4)                                                                                                       \
    X(vmsgDown, 5)                                                                                                     \
    X(vmsgDirUp, 6)                                                                                                    \
    X(vmsgSelect, 7)                                                                                                   \
    X(vmsgVCDNumberEnter, 8)                                                                                           \
    X(vmsgTVChannelEnter, 9)                                                                                           \
    X(vmsgVideoOption, 10)                                                                                             \
    X(vmsg0, 11)                                                                                                       \
    X(vmsg1, 12)                                                                                                       \
    X(vmsg2, 13)                                                                                                       \
    X(vmsg3, 14)                                                                                                       \
    X(vmsg4, 15)                                                                                                       \
    X(vmsg5, 16)                                                                                                       \
    X(vmsg6, 17)                                                                                                       \
    X(vmsg7, 18)                                                                                                       \
    X(vmsg8, 19)                                                                                                       \
    X(vmsg9, 20)                                                                                                       \
    X(vmsgPlay, 21)                                                                                                    \
    X(vmsgPause, 22)                                                                                                   \
    X(vmsgStop, 23)                                                                                                    \
    X(vmsgRewind, 24)                                                                                                  \
    X(vmsgFastForward, 25)                                                                                             \
    X(vmsgReplay, 26)                                                                                                  \
    X(vmsgSkip, 27)                                                                                                    \
    X(vmsgPrevious, 28)                                                                                                \
    X(vmsgNext, 29)                                                                                                    \
    X(vmsgStepForward, 30)                                                                                             \
    X(vmsgSlowForward, 31)                                                                                             \
    X(vmsgMore, 32)                                                                                                    \
    X(vmsgDVDMenu, 33)                                                                                                 \
    X(vmsgVCDDef, 34)                                                                                                  \
    X(vmsgVCDReturn, 35)                                                                                               \
    X(vmsgDVDTitleMenu, 36)                                                                                            \
    X(vmsgLanguage, 37)                                                                                                \
    X(vmsgAngle, 38)                                                                                                   \
    X(vmsgSubtitle, 39)                                                                                                \
    X(vmsgVolumeUp, 40)                                                                                                \
    X(vmsgVolumeDown, 41)                                                                                              \
    X(vmsgMute, 42)                                                                                                    \
    X(vmsgLR, 43)                                                                                                      \
    X(vmsgEject, 44)                                                                                                   \
    X(vmsgClose, 45)                                                                                                   \
    X(vmsgClear, 46)                                                                                                   \
    X(vmsgClearAll, 47)                                                                                                \
    X(vmsgPageDown, 48)                                                                                                \
    X(vmsgPageUp, 49)                                                                                                  \
    X(vmsgChangeKeyboardDown, 50)                                                                                      \
    X(vmsgChangeKeyboardUp, 51)                                                                                        \
    X(vmsgBack, 52)                                                                                                    \
    X(vmsgWindows, 53)                                                                                                 \
    X(vmsgRepeat, 54)                                                                                                  \
    X(vmsgShuffle, 55)                                                                                                 \
    X(vmsgHelp, 56)                                                                                                    \
    X(vmsgCopy, 57)                                                                                                    \
    X(vmsgCut, 58)                                                                                                     \
    X(vmsgPaste, 59)                                                                                                   \
    X(vmsgHome, 60)                                                                                                    \
    X(vmsgNowPlaying, 61)                                                                                              \
    X(vmsgTV, 62)                                                                                                      \
    X(vmsgMusic, 63)                                                                                                   \
    X(vmsgVideo, 64)                                                                                                   \
    X(vmsgPicture, 65)                                                                                                 \
    X(vmsgSettings, 66)                                                                                                \
    X(vmsgPlaylists, 67)                                                                                               \
    X(vmsgDVDVCDCD, 68)                                                                                                \
    X(vmsgRecordedTV, 69)                                                                                              \
    X(vmsgTVGuide, 70)                                                                                                 \
    X(vmsgLiveTV, 71)                                                                                                  \
    X(vmsgRadio, 72)                                                                                                   \
    X(vmsgTVStandard, 73)                                                                                              \
    X(vmsgOutputMode, 74)                                                                                              \
    X(vmsgPicRotateClock, 75)                                                                                          \
    X(vmsgPicRotateCounterclock, 76)                                                                                   \
    X(vmsgLastChannel, 77)                                                                                             \
    X(vmsgTVGotoCurrent, 78)                                                                                           \
    X(vmsgMiniEPG, 79)                                                                                                 \
    X(vmsgPreviousChannel, 80)                                                                                         \
    X(vmsgNextChannel, 81)                                                                                             \
    X(vmsgRecord, 82)                                                                                                  \
    X(vmsgText, 83)                                                                                                    \
    X(vmsgCC, 84)                                                                                                      \
    X(vmsgPower, 85)                                                                                                   \
    X(vmsgToggleFullScreen, 86)                                                                                        \
    X(vmsgQANStart, 87)

// The enumeration is unscoped, so its members land in the global namespace of each file that
// includes this header, and another global of the same name would clash. A member converts to int
// by itself, which suits interfaces that pass commands as plain numbers; the way back needs a
// cast. Because the underlying type is fixed as int, a cast from an int outside 0 to 87 is well
// defined and simply yields a value without a name. Code that takes a number from outside must
// therefore check the range before using it as an index. The digits are consecutive: digit d is
// vmsg0 + d, so 7 gives 11 + 7 = 18, which is vmsg7.
enum VMSG : int {
// Turns one row into one enumerator: X(vmsgPlay, 21) becomes "vmsgPlay = 21,". The comma belongs
// to the macro because the rows of the list are separated by nothing but space; the comma left
// after the last row is allowed in an enumeration. The macro is needed only for the expansion that
// follows and is undefined straight after it, so that its name does not reach the files that
// include this header. The list macro itself stays defined, since other users expand it with
// macros of their own.
#define LUMARO_VMSG_MEMBER(name, value) name = value,
    // The preprocessor joins the whole list into a single line here, so a compiler message about
    // any row points at this line. In the list each row but the last must end in a backslash; a
    // row without one cuts the list short, and the rows after it become stray text. A line comment
    // inside the list would swallow all rows after it, because lines are joined before comments
    // are removed. When a row is added after the last one, the former last row needs its
    // backslash.
    LUMARO_VMSG_LIST(LUMARO_VMSG_MEMBER)
#undef LUMARO_VMSG_MEMBER
};

// One more than the highest number, 87 + 1 = 88, and also the number of rows, since the numbers
// have no gaps. An array of this size can be indexed by any member, from vmsgNil at 0 to
// vmsgQANStart at 87, and a number n is a named command exactly when 0 <= n < VmsgCount. The value
// is written by hand and does not follow the list: a new row numbered 88 needs 89 here, or checks
// against this count would turn the new command away and tables of this size would have no place
// for it.
inline constexpr int VmsgCount = 88;
