/*
 * Supplies the constant name and value rows behind the input maps, each set exposed as a read-only
 * span over an array built into the program. NameTable::Build keeps pointers to the rows it is
 * given, so the arrays' static storage lets an index built from these spans stay valid for the
 * whole run. That index sorts by name on its own, which leaves the order of rows here free. The
 * values of different tables overlap, so a number has a meaning only together with the table it
 * came from.
 */
#include "Lumaro/shell/InputNames.h"

#include "idl/Vmsg.h"

namespace {

// Turns one entry of the command list into a row. The # operator quotes the name as it is spelled
// in the list, without expanding it as a macro, and L## makes the literal wide, so an entry (ABC,
// 5) would become NameTableRow{L"ABC", 5}. The trailing comma lets the expansions follow one
// another inside the braces.
#define LUMARO_VMSG_ROW(name, value) NameTableRow{L## #name, value},
// The size is fixed by VmsgCount and not by the list. More entries than that do not compile, while
// fewer would leave rows at the end with a null name and value 0, which NameLess sorts ahead of
// the real names.
const NameTableRow kVmsgNames[VmsgCount] = {LUMARO_VMSG_LIST(LUMARO_VMSG_ROW)};
#undef LUMARO_VMSG_ROW

// The Xcard remote's button labels and the codes its receiver reports.
const NameTableRow kXcardButtons[] = {
    {L"OSD", 10},    {L"Left", 3},      {L"Right", 4},  {L"Up", 5},        {L"Down", 6},        {L"SEL", 7},
    {L"0", 26},      {L"1", 27},        {L"2", 28},     {L"3", 29},        {L"4", 30},          {L"5", 31},
    {L"6", 32},      {L"7", 33},        {L"8", 34},     {L"9", 35},        {L"PLAY/PAUSE", 14}, {L"STOP", 15},
    {L"PREV", 20},   {L"NEXT", 21},     {L"FF", 19},    {L"REW", 18},      {L"SLOW", 16},       {L"MENU", 8},
    {L"TITLE", 9},   {L"LANGUAGE", 11}, {L"ANGLE", 12}, {L"SUBTITLE", 13}, {L"Vol+", 22},       {L"Vol-", 23},
    {L"MUTE", 24},   {L"L/R", 25},      {L"EJECT", 17}, {L"ENT", 37},      {L"POWER", 1},       {L"PROGRAM", 2},
    {L"VGA/TV", 36},
};

// Digits and capital letters have their character codes as values, so VK_0 is 0x30 and VK_A is
// 0x41, while the number pad has its own run from 0x60. The function keys are consecutive: key n
// is 0x6F + n, which gives 0x70 for VK_F1 and 0x87 for VK_F24. LircActionOf computes its digit and
// function keys by the same arithmetic, so both places must agree.
const NameTableRow kVirtualKeys[] = {
    {L"VK_CANCEL", 0x3},      {L"VK_BACK", 0x8},     {L"VK_TAB", 0x9},         {L"VK_CLEAR", 0xc},
    {L"VK_RETURN", 0xd},      {L"VK_SHIFT", 0x10},   {L"VK_CONTROL", 0x11},    {L"VK_MENU", 0x12},
    {L"VK_PAUSE", 0x13},      {L"VK_CAPITAL", 0x14}, {L"VK_KANA", 0x15},       {L"VK_JUNJA", 0x17},
    {L"VK_FINAL", 0x18},      {L"VK_HANJA", 0x19},   {L"VK_ESCAPE", 0x1b},     {L"VK_CONVERT", 0x1c},
    {L"VK_NONCONVERT", 0x1d}, {L"VK_ACCEPT", 0x1e},  {L"VK_MODECHANGE", 0x1f}, {L"VK_SPACE", 0x20},
    {L"VK_PRIOR", 0x21},      {L"VK_NEXT", 0x22},    {L"VK_END", 0x23},        {L"VK_HOME", 0x24},
    {L"VK_LEFT", 0x25},       {L"VK_UP", 0x26},      {L"VK_RIGHT", 0x27},      {L"VK_DOWN", 0x28},
    {L"VK_SELECT", 0x29},     {L"VK_PRINT", 0x2a},   {L"VK_EXECUTE", 0x2b},    {L"VK_SNAPSHOT", 0x2c},
    {L"VK_INSERT", 0x2d},     {L"VK_DELETE", 0x2e},  {L"VK_HELP", 0x2f},       {L"VK_0", 0x30},
    {L"VK_1", 0x31},          {L"VK_2", 0x32},       {L"VK_3", 0x33},          {L"VK_4", 0x34},
    {L"VK_5", 0x35},          {L"VK_6", 0x36},       {L"VK_7", 0x37},          {L"VK_8", 0x38},
    {L"VK_9", 0x39},          {L"VK_A", 0x41},       {L"VK_B", 0x42},          {L"VK_C", 0x43},
    {L"VK_D", 0x44},          {L"VK_E", 0x45},       {L"VK_F", 0x46},          {L"VK_G", 0x47},
    {L"VK_H", 0x48},          {L"VK_I", 0x49},       {L"VK_J", 0x4a},          {L"VK_K", 0x4b},
    {L"VK_L", 0x4c},          {L"VK_M", 0x4d},       {L"VK_N", 0x4e},          {L"VK_O", 0x4f},
    {L"VK_P", 0x50},          {L"VK_Q", 0x51},       {L"VK_R", 0x52},          {L"VK_S", 0x53},
    {L"VK_T", 0x54},          {L"VK_U", 0x55},       {L"VK_V", 0x56},          {L"VK_W", 0x57},
    {L"VK_X", 0x58},          {L"VK_Y", 0x59},       {L"VK_Z", 0x5a},          {L"VK_LWIN", 0x5b},
    {L"VK_RWIN", 0x5c},       {L"VK_APPS", 0x5d},    {L"VK_NUMPAD0", 0x60},    {L"VK_NUMPAD1", 0x61},
    {L"VK_NUMPAD2", 0x62},    {L"VK_NUMPAD3", 0x63}, {L"VK_NUMPAD4", 0x64},    {L"VK_NUMPAD5", 0x65},
    {L"VK_NUMPAD6", 0x66},    {L"VK_NUMPAD7", 0x67}, {L"VK_NUMPAD8", 0x68},    {L"VK_NUMPAD9", 0x69},
    {L"VK_MULTIPLY", 0x6a},   {L"VK_ADD", 0x6b},     {L"VK_SEPARATOR", 0x6c},  {L"VK_SUBTRACT", 0x6d},
    {L"VK_DECIMAL", 0x6e},    {L"VK_DIVIDE", 0x6f},  {L"VK_OEM_COMMA", 0xbc},  {L"VK_OEM_PERIOD", 0xbe},
    {L"VK_F1", 0x70},         {L"VK_F2", 0x71},      {L"VK_F3", 0x72},         {L"VK_F4", 0x73},
    {L"VK_F5", 0x74},         {L"VK_F6", 0x75},      {L"VK_F7", 0x76},         {L"VK_F8", 0x77},
    {L"VK_F9", 0x78},         {L"VK_F10", 0x79},     {L"VK_F11", 0x7a},        {L"VK_F12", 0x7b},
    {L"VK_F13", 0x7c},        {L"VK_F14", 0x7d},     {L"VK_F15", 0x7e},        {L"VK_F16", 0x7f},
    {L"VK_F17", 0x80},        {L"VK_F18", 0x81},     {L"VK_F19", 0x82},        {L"VK_F20", 0x83},
    {L"VK_F21", 0x84},        {L"VK_F22", 0x85},     {L"VK_F23", 0x86},        {L"VK_F24", 0x87},
    {L"VK_NUMLOCK", 0x90},    {L"VK_SCROLL", 0x91},
};

// The application commands without their "APPCOMMAND_" prefix.
const NameTableRow kAppCommands[] = {
    {L"BROWSER_BACKWARD", 1},
    {L"BROWSER_FORWARD", 2},
    {L"BROWSER_REFRESH", 3},
    {L"BROWSER_STOP", 4},
    {L"BROWSER_SEARCH", 5},
    {L"BROWSER_FAVORITES", 6},
    {L"BROWSER_HOME", 7},
    {L"VOLUME_MUTE", 8},
    {L"VOLUME_UP", 10},
    {L"VOLUME_DOWN", 9},
    {L"MEDIA_NEXTTRACK", 11},
    {L"MEDIA_PREVIOUSTRACK", 12},
    {L"MEDIA_STOP", 13},
    {L"MEDIA_PLAY_PAUSE", 14},
    {L"LAUNCH_MAIL", 15},
    {L"LAUNCH_MEDIA_SELECT", 16},
    {L"LAUNCH_APP1", 17},
    {L"LAUNCH_APP2", 18},
    {L"BASS_DOWN", 19},
    {L"BASS_BOOST", 20},
    {L"BASS_UP", 21},
    {L"TREBLE_DOWN", 22},
    {L"TREBLE_UP", 23},
    {L"MICROPHONE_VOLUME_MUTE", 24},
    {L"MICROPHONE_VOLUME_DOWN", 25},
    {L"MICROPHONE_VOLUME_UP", 26},
    {L"HELP", 27},
    {L"FIND", 28},
    {L"NEW", 29},
    {L"OPEN", 30},
    {L"CLOSE", 31},
    {L"SAVE", 32},
    {L"PRINT", 33},
    {L"UNDO", 34},
    {L"REDO", 35},
    {L"COPY", 36},
    {L"CUT", 37},
    {L"PASTE", 38},
    {L"REPLY_TO_MAIL", 39},
    {L"FORWARD_MAIL", 40},
    {L"SEND_MAIL", 41},
    {L"SPELL_CHECK", 42},
    {L"DICTATE_OR_COMMAND_CONTROL_TOGGLE", 43},
    {L"MIC_ON_OFF_TOGGLE", 44},
    {L"CORRECTION_LIST", 45},
    {L"MEDIA_PLAY", 46},
    {L"MEDIA_PAUSE", 47},
    {L"MEDIA_RECORD", 48},
    {L"MEDIA_FAST_FORWARD", 49},
    {L"MEDIA_REWIND", 50},
    {L"MEDIA_CHANNEL_UP", 51},
    {L"MEDIA_CHANNEL_DOWN", 52},
};

// The media remote's extra buttons and the codes the raw-input decoder gives them.
const NameTableRow kMediaRemoteButtons[] = {
    {L"DVD Menu", 3}, {L"More", 2},     {L"DVD Audio", 4}, {L"DVD Angle", 5},    {L"DVD Subtitle", 6},
    {L"My TV", 7},    {L"My Music", 8}, {L"My Videos", 9}, {L"My Pictures", 10}, {L"RECORDED TV", 11},
    {L"Guide", 12},   {L"LIVE TV", 13}, {L"OEM1", 14},     {L"OEM2", 15},
};

} // namespace

// The span takes its length from the array type and therefore covers all VmsgCount rows.
std::span<const NameTableRow> VmsgNames()
{
    return kVmsgNames;
}

// The values are the results of XcardButtonOfReceiverCode, not its arguments: receiver code 141
// becomes 1 there, which is the row "POWER" here. The rows cover 1 to 37 without gaps, and 0 stays
// free to mean no button.
std::span<const NameTableRow> XcardButtonNames()
{
    return kXcardButtons;
}

// A key without a row cannot be found by name, even if the platform defines a code for it.
std::span<const NameTableRow> VirtualKeyNames()
{
    return kVirtualKeys;
}

// The values are the platform's APPCOMMAND numbers, the same ones LircActionOf returns for its
// AppCommand kind. A lookup needs the short form: "VOLUME_UP" finds 10, but "APPCOMMAND_VOLUME_UP"
// finds nothing.
std::span<const NameTableRow> AppCommandNames()
{
    return kAppCommands;
}

// LircActionOf returns these codes for its RemoteButton kind, so KEY_PVR gives 11, the row
// "RECORDED TV". Renumbering a row means changing its table too. Capitals differ from label to
// label and count in a search: "LIVE TV" matches, "Live TV" does not.
std::span<const NameTableRow> MediaRemoteButtonNames()
{
    return kMediaRemoteButtons;
}
