/*
 * Builds the description of a recording service from constant tables. Each action row refers to
 * its own argument table, and each argument's type word, once prefixed, names a row of the
 * variable table, so arguments and variables are tied together by spelling alone. One call copies
 * the rows in order into a fresh ScpdDocument that owns its strings. The only content that comes
 * from the caller is the list of transfer status values.
 */
#include "upnp/description/PvrServiceTable.h"

#include <span>
#include <string_view>

namespace {

// Names for the first member of PvrArgument, so that a row shows its direction; true has to mean
// "in" because the value is copied straight into the written argument.
constexpr bool In = true;
constexpr bool Out = false;

// The views point at string literals, which live as long as the program, so the tables can be
// constexpr and need no allocation.
struct PvrArgument {
    bool in;
    // The name the argument has within its action; it may differ from the type word, as with
    // "GUIDClient", whose type is "GUID".
    std::string_view name;
    // The related variable's name without "A_ARG_TYPE_". Several arguments may share one type
    // word.
    std::string_view type;
};

// The span takes its length from the array it is given, so adding an argument to a table needs no
// count changed here. It does not own the rows, which is why the argument tables are themselves
// static constants.
struct PvrAction {
    std::string_view name;
    std::span<const PvrArgument> arguments;
};

struct PvrVariable {
    std::string_view name;
    std::string_view dataType;
    bool sendEvents;
    // Marks the row whose allowed values arrive at run time; a constexpr table cannot hold the
    // caller's vector, so the row carries only this flag.
    bool transferStatusValues;
};

constexpr PvrArgument GetTimeshiftInfoArguments[] = {
    {In, "EPGChId", "EPGChId"}, {In, "GUIDClient", "GUID"}, {Out, "DeviceStateInfo", "DeviceStateInfos"}};
// The out argument GUID stands third, among the in arguments, and must stay there because the rows
// are written in this order. PRISTOld and PRIST share one variable, while Param, Stop and
// TrailUseDefault have type words that differ from their names: RecordingParam, StopTime and
// UseDefault.
constexpr PvrArgument RecordArguments[] = {{In, "id", "DeviceId"},
                                           {In, "PRISTOld", "PRIST"},
                                           {Out, "GUID", "GUID"},
                                           {In, "ChannelIdentifier", "ChannelIdentifier"},
                                           {In, "PRIST", "PRIST"},
                                           {In, "Title", "Title"},
                                           {In, "Series", "Series"},
                                           {In, "SeriesId", "SeriesId"},
                                           {In, "EPGChId", "EPGChId"},
                                           {In, "SequenceId", "SequenceId"},
                                           {In, "Keep", "Keep"},
                                           {In, "Param", "RecordingParam"},
                                           {In, "Stop", "StopTime"},
                                           {In, "Trail", "Trail"},
                                           {In, "TrailUseDefault", "UseDefault"}};
// Relates to the same variable as the GUID that Record gives out, so both are declared with one
// data type.
constexpr PvrArgument StopRecordingByGuidArguments[] = {{In, "GUID", "GUID"}};
// The out arguments have singular names but plural type words: DeviceInfo relates to DeviceInfos
// and ChannelInfo to ChannelInfos, which are separate rows from the singular ones.
constexpr PvrArgument GetDevicesInfoArguments[] = {
    {In, "AllCh", "AllCh"}, {Out, "DeviceInfo", "DeviceInfos"}, {Out, "ChannelInfo", "ChannelInfos"}};
constexpr PvrArgument SetDeviceInfoArguments[] = {{In, "id", "DeviceId"}, {In, "DeviceInfoSet", "DeviceInfoSet"}};
constexpr PvrArgument SetChannelInfoArguments[] = {
    {In, "id", "DeviceId"}, {In, "ChannelIdentifier", "ChannelIdentifier"}, {In, "ChannelInfoSet", "ChannelInfoSet"}};
constexpr PvrArgument GetDiskInfoArguments[] = {{Out, "DiskInfo", "DiskInfo"}};
// The set action has a variable of its own, DiskInfoSet, unlike the recording directory below,
// where getting and setting share Dir.
constexpr PvrArgument SetDiskInfoArguments[] = {{In, "DiskInfoSet", "DiskInfoSet"}};
constexpr PvrArgument GetRecordingDirArguments[] = {{Out, "Dir", "Dir"}};
constexpr PvrArgument SetRecordingDirArguments[] = {{In, "Dir", "Dir"}};
// ChannelInfo here has the singular type word, while the argument of the same name in
// ScanDVBChannel has the plural one; the two relate to different variables.
constexpr PvrArgument ScanChannelArguments[] = {
    {In, "id", "DeviceId"}, {In, "ch", "Channel"}, {Out, "Found", "Found"}, {Out, "ChannelInfo", "ChannelInfo"}};
constexpr PvrArgument ScanDVBChannelArguments[] = {
    {In, "id", "DeviceId"}, {In, "DVBScanInfo", "DVBScanInfo"}, {Out, "ChannelInfo", "ChannelInfos"}};
constexpr PvrArgument GetDeviceProcAmpArguments[] = {{In, "id", "DeviceId"}, {Out, "ProcAmp", "ProcAmps"}};
// The type word of lValue is "ProcAmplValue", with the small l, and the variable table spells it
// the same way. Changing it in one place only would leave the argument related to a variable that
// is not declared.
constexpr PvrArgument SetDeviceProcAmpArguments[] = {{In, "id", "DeviceId"},
                                                     {In, "Property", "ProcAmpProperty"},
                                                     {In, "lValue", "ProcAmplValue"},
                                                     {In, "Flags", "ProcAmpFlags"}};
constexpr PvrArgument ResetDeviceArguments[] = {{In, "id", "DeviceId"}};
constexpr PvrArgument GetPVRSettingsArguments[] = {{Out, "PVRSetting", "PVRSetting"}};
constexpr PvrArgument SetPVRSettingsArguments[] = {{In, "PVRSetting", "PVRSetting"}};
constexpr PvrArgument GetIRBlastsArguments[] = {{Out, "BlastInfo", "BlastInfos"}};
// BlastInfo is singular for setting one entry, whereas GetIRBlasts gives its BlastInfo argument
// the type BlastInfos.
constexpr PvrArgument SetIRBlastArguments[] = {{In, "id", "BlastId"}, {In, "BlastInfo", "BlastInfo"}};
constexpr PvrArgument SetIRBlastCodeArguments[] = {
    {In, "id", "BlastId"}, {In, "Key", "BlastKey"}, {In, "Code", "BlastCode"}};
// TransferStatus is the argument whose variable receives the caller's allowed values.
// TransferLength and TransferTotal are declared as strings, not as numbers, although TransferID is
// a ui4.
constexpr PvrArgument GetSaveProgressArguments[] = {{In, "TransferID", "TransferID"},
                                                    {Out, "TransferStatus", "TransferStatus"},
                                                    {Out, "TransferLength", "TransferLength"},
                                                    {Out, "TransferTotal", "TransferTotal"}};
constexpr PvrArgument StopSaveArguments[] = {{In, "TransferID", "TransferID"}};
constexpr PvrArgument DVBCIMenuBeginArguments[] = {{In, "id", "DeviceId"}};
constexpr PvrArgument DVBCIMenuEnterMenuArguments[] = {{In, "id", "DeviceId"}, {In, "Slot", "CISlot"}};
constexpr PvrArgument DVBCIMenuSendAnswerArguments[] = {
    {In, "id", "DeviceId"}, {In, "Slot", "CISlot"}, {In, "Key", "CIKey"}};
constexpr PvrArgument GetDVBCIMenuSlotCountArguments[] = {{In, "id", "DeviceId"}, {Out, "Count", "CISlotCount"}};
constexpr PvrArgument DVBCIMenuEndArguments[] = {{In, "id", "DeviceId"}};
// Valid relates to a boolean; Level and Quality relate to ui4 variables.
constexpr PvrArgument GetSignalLevelQualityArguments[] = {{In, "id", "DeviceId"},
                                                          {Out, "Valid", "SignalValid"},
                                                          {Out, "Level", "SignalLevel"},
                                                          {Out, "Quality", "SignalQuality"}};
// Channels relates to the plural ChannelIdentifiers, not to the ChannelIdentifier that Record and
// SetChannelInfo take.
constexpr PvrArgument DeleteChannelsArguments[] = {{In, "id", "DeviceId"}, {In, "Channels", "ChannelIdentifiers"}};
constexpr PvrArgument IsRecordingArguments[] = {{Out, "Recording", "Recording"}};
constexpr PvrArgument GetSliderTimeArguments[] = {{In, "EPGChId", "EPGChId"}, {Out, "TimeInfo", "TimeInfo"}};
constexpr PvrArgument GetEPGChannelIdMapArguments[] = {{Out, "EPGChannelIdMap", "EPGChannelIdMap"}};
constexpr PvrArgument ChangeEPGChannelIdMapArguments[] = {{In, "ChangeEPGChannelIdType", "ChangeEPGChannelIdType"},
                                                          {In, "EPGChannelIdMapItem", "EPGChannelIdMapItem"},
                                                          {In, "id", "DeviceId"},
                                                          {In, "ChannelIdentifier", "ChannelIdentifier"}};
constexpr PvrArgument GetEPGChannelInfoArguments[] = {{Out, "EPGChannelIdInfo", "EPGChannelIdInfo"}};
constexpr PvrArgument SetEPGChannelInfoArguments[] = {{In, "EPGChannelIdInfoItem", "EPGChannelIdInfoItem"}};

// The row order is the order of the actions in the finished document. An argument table takes
// effect only through its row here, so a new action needs both.
constexpr PvrAction Actions[] = {
    {"GetTimeshiftInfo", GetTimeshiftInfoArguments},
    {"Record", RecordArguments},
    {"StopRecordingByGuid", StopRecordingByGuidArguments},
    {"GetDevicesInfo", GetDevicesInfoArguments},
    {"SetDeviceInfo", SetDeviceInfoArguments},
    {"SetChannelInfo", SetChannelInfoArguments},
    {"GetDiskInfo", GetDiskInfoArguments},
    {"SetDiskInfo", SetDiskInfoArguments},
    {"GetRecordingDir", GetRecordingDirArguments},
    {"SetRecordingDir", SetRecordingDirArguments},
    {"ScanChannel", ScanChannelArguments},
    {"ScanDVBChannel", ScanDVBChannelArguments},
    {"GetDeviceProcAmp", GetDeviceProcAmpArguments},
    {"SetDeviceProcAmp", SetDeviceProcAmpArguments},
    {"ResetDevice", ResetDeviceArguments},
    {"GetPVRSettings", GetPVRSettingsArguments},
    {"SetPVRSettings", SetPVRSettingsArguments},
    {"GetIRBlasts", GetIRBlastsArguments},
    {"SetIRBlast", SetIRBlastArguments},
    {"SetIRBlastCode", SetIRBlastCodeArguments},
    {"GetSaveProgress", GetSaveProgressArguments},
    {"StopSave", StopSaveArguments},
    {"DVBCIMenuBegin", DVBCIMenuBeginArguments},
    {"DVBCIMenuEnterMenu", DVBCIMenuEnterMenuArguments},
    {"DVBCIMenuSendAnswer", DVBCIMenuSendAnswerArguments},
    {"GetDVBCIMenuSlotCount", GetDVBCIMenuSlotCountArguments},
    {"DVBCIMenuEnd", DVBCIMenuEndArguments},
    {"GetSignalLevelQuality", GetSignalLevelQualityArguments},
    {"DeleteChannels", DeleteChannelsArguments},
    {"IsRecording", IsRecordingArguments},
    {"GetSliderTime", GetSliderTimeArguments},
    {"GetEPGChannelIdMap", GetEPGChannelIdMapArguments},
    {"ChangeEPGChannelIdMap", ChangeEPGChannelIdMapArguments},
    {"GetEPGChannelInfo", GetEPGChannelInfoArguments},
    {"SetEPGChannelInfo", SetEPGChannelInfoArguments},
};

// Each type word used in the argument tables needs a row here under its prefixed name. Nothing
// checks this when compiling, so a misspelt word would only show up in the written description.
// The rows without the prefix are the evented ones, which no argument refers to.
constexpr PvrVariable Variables[] = {
    {"A_ARG_TYPE_EPGChId", "string", false, false},
    {"A_ARG_TYPE_EPGProgId", "string", false, false},
    {"A_ARG_TYPE_ChannelIdentifier", "string", false, false},
    {"A_ARG_TYPE_GUID", "string", false, false},
    {"A_ARG_TYPE_DeviceStateInfos", "string", false, false},
    {"A_ARG_TYPE_AllCh", "boolean", false, false},
    {"A_ARG_TYPE_DeviceInfos", "string", false, false},
    {"A_ARG_TYPE_Found", "boolean", false, false},
    {"A_ARG_TYPE_ChannelInfos", "string", false, false},
    {"A_ARG_TYPE_DeviceId", "ui4", false, false},
    {"A_ARG_TYPE_DeviceInfoSet", "string", false, false},
    {"A_ARG_TYPE_ChannelInfoSet", "string", false, false},
    {"A_ARG_TYPE_Channel", "ui4", false, false},
    {"A_ARG_TYPE_ChannelInfo", "string", false, false},
    {"A_ARG_TYPE_DVBScanInfo", "string", false, false},
    {"A_ARG_TYPE_ProcAmps", "string", false, false},
    {"A_ARG_TYPE_ProcAmpProperty", "ui4", false, false},
    {"A_ARG_TYPE_ProcAmplValue", "string", false, false},
    {"A_ARG_TYPE_ProcAmpFlags", "string", false, false},
    {"A_ARG_TYPE_PVRSetting", "string", false, false},
    {"A_ARG_TYPE_BlastInfos", "string", false, false},
    {"A_ARG_TYPE_BlastId", "ui4", false, false},
    {"A_ARG_TYPE_BlastInfo", "string", false, false},
    {"A_ARG_TYPE_BlastKey", "string", false, false},
    {"A_ARG_TYPE_BlastCode", "string", false, false},
    {"A_ARG_TYPE_TransferID", "ui4", false, false},
    {"A_ARG_TYPE_TransferStatus", "string", false, true},
    {"A_ARG_TYPE_TransferTotal", "string", false, false},
    {"A_ARG_TYPE_TransferLength", "string", false, false},
    {"A_ARG_TYPE_CISlot", "ui4", false, false},
    {"A_ARG_TYPE_CIKey", "ui4", false, false},
    {"A_ARG_TYPE_CISlotCount", "ui4", false, false},
    {"A_ARG_TYPE_SignalValid", "boolean", false, false},
    {"A_ARG_TYPE_SignalLevel", "ui4", false, false},
    {"A_ARG_TYPE_SignalQuality", "ui4", false, false},
    {"A_ARG_TYPE_ChannelIdentifiers", "string", false, false},
    {"A_ARG_TYPE_Recording", "boolean", false, false},
    {"A_ARG_TYPE_TimeInfo", "string", false, false},
    {"A_ARG_TYPE_EPGChannelIdMap", "string", false, false},
    {"A_ARG_TYPE_ChangeEPGChannelIdType", "string", false, false},
    {"A_ARG_TYPE_EPGChannelIdMapItem", "string", false, false},
    {"A_ARG_TYPE_EPGChannelIdInfo", "string", false, false},
    {"A_ARG_TYPE_EPGChannelIdInfoItem", "string", false, false},
    {"A_ARG_TYPE_Title", "string", false, false},
    {"A_ARG_TYPE_PRIST", "ui4", false, false},
    {"A_ARG_TYPE_SeriesId", "string", false, false},
    {"A_ARG_TYPE_SequenceId", "string", false, false},
    {"A_ARG_TYPE_Keep", "string", false, false},
    {"A_ARG_TYPE_RecordingParam", "string", false, false},
    {"A_ARG_TYPE_StopTime", "string", false, false},
    {"A_ARG_TYPE_Trail", "i4", false, false},
    {"A_ARG_TYPE_UseDefault", "boolean", false, false},
    {"A_ARG_TYPE_Series", "string", false, false},
    {"A_ARG_TYPE_DiskInfo", "string", false, false},
    {"A_ARG_TYPE_DiskInfoSet", "string", false, false},
    {"A_ARG_TYPE_Dir", "string", false, false},
    {"CIMenuText", "string", true, false},
    {"DiskSpaceLow", "string", true, false},
    {"EPGChIdChange", "string", true, false},
    {"EPGChMappingChange", "string", true, false},
    {"DeviceChannelChange", "string", true, false},
    {"RecordingStartStop", "string", true, false},
};

}

// Builds a new document on each call. For example, the Record row {In, "Stop", "StopTime"} becomes
// an argument named "Stop", with in set to true, related to "A_ARG_TYPE_StopTime".
ScpdDocument PvrServiceDocument(const std::vector<std::string>& transferStatusValues)
{
    ScpdDocument document;
    for (const PvrAction& action : Actions) {
        // The reference stays valid while the arguments are added, because the actions vector does
        // not grow again until the next pass.
        ScpdAction& written = document.actions.emplace_back();
        written.name = action.name;
        for (const PvrArgument& argument : action.arguments)
            written.arguments.push_back(
                {std::string(argument.name), argument.in, "A_ARG_TYPE_" + std::string(argument.type)});
    }
    for (const PvrVariable& variable : Variables) {
        ScpdStateVariable& written = document.stateVariables.emplace_back();
        written.name = variable.name;
        written.dataType = variable.dataType;
        written.sendEvents = variable.sendEvents;
        // An empty list from the caller leaves allowedValues empty, and WriteScpd then writes no
        // allowedValueList for the variable.
        if (variable.transferStatusValues)
            written.allowedValues = transferStatusValues;
    }
    return document;
}
