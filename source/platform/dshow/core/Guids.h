/*
 * Gives the filter graph code compile-time GUID constants to compare and pass around when it
 * describes media, time units and classes. Two constexpr functions build the identifiers that
 * follow the common base pattern: MakeFourcc packs four characters into a number and
 * SubtypeFromCode puts that number, or a wave format tag, into the base GUID. Identifiers outside
 * the pattern are spelled out in full. The constants are inline, so every source file that
 * includes them shares one definition.
 */
#pragma once
// Media major types, subtypes, format types, time formats and the graph layer's class
// identifiers, with their Windows values.
#include "platform/com/Guid.h"

// A FOURCC as its little-endian number: MakeFourcc("YUY2").
constexpr DWORD MakeFourcc(const char (&code)[5])
{
    // The first character lands in the lowest byte: "YUY2" is 59 55 59 32 in hex and gives
    // 0x32595559. The BYTE cast stops a negative char from sign-extending over the other bytes,
    // and the DWORD cast keeps the shift by 24 out of a signed int. The parameter takes exactly
    // four characters plus the terminator, so a shorter code must be padded with spaces, as "FLV "
    // is, or it does not compile.
    return static_cast<DWORD>(static_cast<BYTE>(code[0])) | static_cast<DWORD>(static_cast<BYTE>(code[1])) << 8
        | static_cast<DWORD>(static_cast<BYTE>(code[2])) << 16 | static_cast<DWORD>(static_cast<BYTE>(code[3])) << 24;
}

// The subtype of a FOURCC code or wave format tag: the code in Data1 over the common base
// XXXXXXXX-0000-0010-8000-00AA00389B71.
constexpr GUID SubtypeFromCode(DWORD code)
{
    // Only the first eight hex digits change: tag 0x0055 gives
    // 00000055-0000-0010-8000-00AA00389B71. Two codes therefore never share a GUID.
    GUID guid = MakeGuid("00000000-0000-0010-8000-00AA00389B71");
    guid.Data1 = code;
    return guid;
}

// "vids" packs to 0x73646976, so this is 73646976-0000-0010-8000-00AA00389B71.
inline constexpr GUID MEDIATYPE_Video = SubtypeFromCode(MakeFourcc("vids"));
inline constexpr GUID MEDIATYPE_Audio = SubtypeFromCode(MakeFourcc("auds"));
inline constexpr GUID MEDIATYPE_Text = SubtypeFromCode(MakeFourcc("txts"));
inline constexpr GUID MEDIATYPE_Midi = SubtypeFromCode(MakeFourcc("mids"));
inline constexpr GUID MEDIATYPE_Interleaved = SubtypeFromCode(MakeFourcc("iavs"));
inline constexpr GUID MEDIATYPE_Stream = MakeGuid("E436EB83-524F-11CE-9F53-0020AF0BA770");
// On the common base, but with the bytes of Data1 in the opposite order to MakeFourcc:
// MakeFourcc("scmd") is 0x646D6373, not 0x73636D64. Rewriting this line in the style of the ones
// above would change the identifier.
inline constexpr GUID MEDIATYPE_ScriptCommand = MakeGuid("73636D64-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIATYPE_Timecode = MakeGuid("0482DEE3-7817-11CF-8A03-00AA006ECB65");
inline constexpr GUID MEDIATYPE_File = MakeGuid("656C6966-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIATYPE_AUXLine21Data = MakeGuid("670AEA80-3A82-11D0-B79B-00AA003767A7");
inline constexpr GUID MEDIATYPE_MPEG2_PES = MakeGuid("E06D8020-DB46-11CF-B4D1-00805F6CBBEA");

// Stream subtypes.
inline constexpr GUID MEDIASUBTYPE_Avi = MakeGuid("E436EB88-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_WAVE = MakeGuid("E436EB8B-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_MPEG1Packet = MakeGuid("E436EB80-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_MPEG1Payload = MakeGuid("E436EB81-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_MPEG1System = MakeGuid("E436EB84-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_MPEG1VideoCD = MakeGuid("E436EB85-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_MPEG1Video = MakeGuid("E436EB86-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio = MakeGuid("E436EB87-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_MPEG2_PROGRAM = MakeGuid("E06D8022-DB46-11CF-B4D1-00805F6CBBEA");
inline constexpr GUID MEDIASUBTYPE_MPEG2_TRANSPORT = MakeGuid("E06D8023-DB46-11CF-B4D1-00805F6CBBEA");
inline constexpr GUID MEDIASUBTYPE_MPEG2_VIDEO = MakeGuid("E06D8026-DB46-11CF-B4D1-00805F6CBBEA");
inline constexpr GUID MEDIASUBTYPE_MPEG2_AUDIO = MakeGuid("E06D802B-DB46-11CF-B4D1-00805F6CBBEA");
// A different GUID from MEDIASUBTYPE_DOLBY_AC3_SPDIF, which is built from wave format tag 0x0092;
// a comparison with one does not match the other.
inline constexpr GUID MEDIASUBTYPE_DOLBY_AC3 = MakeGuid("E06D802C-DB46-11CF-B4D1-00805F6CBBEA");
inline constexpr GUID MEDIASUBTYPE_Asf = MakeGuid("3DB80F90-9412-11D1-ADED-0000F8754B99");
// Flash Video files have no stream subtype of their own elsewhere; this layer types
// them with the code "FLV ".
inline constexpr GUID MEDIASUBTYPE_Flv = SubtypeFromCode(MakeFourcc("FLV "));

// Wave-format-tag subtypes.
inline constexpr GUID MEDIASUBTYPE_PCM = SubtypeFromCode(0x0001);
inline constexpr GUID MEDIASUBTYPE_IEEE_FLOAT = SubtypeFromCode(0x0003);
inline constexpr GUID MEDIASUBTYPE_MPEG1AudioPayload = SubtypeFromCode(0x0050);
inline constexpr GUID MEDIASUBTYPE_MP3 = SubtypeFromCode(0x0055);
inline constexpr GUID MEDIASUBTYPE_DOLBY_AC3_SPDIF = SubtypeFromCode(0x0092);

// The uncompressed video subtypes.
inline constexpr GUID MEDIASUBTYPE_YV12 = SubtypeFromCode(MakeFourcc("YV12"));
inline constexpr GUID MEDIASUBTYPE_IYUV = SubtypeFromCode(MakeFourcc("IYUV"));
// I420 and IYUV name the same planar layout but are unequal GUIDs, so code that accepts the layout
// has to test for both.
inline constexpr GUID MEDIASUBTYPE_I420 = SubtypeFromCode(MakeFourcc("I420"));
inline constexpr GUID MEDIASUBTYPE_NV12 = SubtypeFromCode(MakeFourcc("NV12"));
inline constexpr GUID MEDIASUBTYPE_YUY2 = SubtypeFromCode(MakeFourcc("YUY2"));
inline constexpr GUID MEDIASUBTYPE_YVYU = SubtypeFromCode(MakeFourcc("YVYU"));
// The same byte order as YUY2 under another code, and again a separate GUID.
inline constexpr GUID MEDIASUBTYPE_YUYV = SubtypeFromCode(MakeFourcc("YUYV"));
inline constexpr GUID MEDIASUBTYPE_UYVY = SubtypeFromCode(MakeFourcc("UYVY"));
// The RGB subtypes are not made from a FOURCC, so their Data1 must not be read as one.
inline constexpr GUID MEDIASUBTYPE_RGB1 = MakeGuid("E436EB78-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB565 = MakeGuid("E436EB7B-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB555 = MakeGuid("E436EB7C-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB24 = MakeGuid("E436EB7D-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB32 = MakeGuid("E436EB7E-524F-11CE-9F53-0020AF0BA770");

// Not the null GUID, unlike TIME_FORMAT_NONE, so a zeroed format type does not compare equal to
// it.
inline constexpr GUID FORMAT_None = MakeGuid("0F6417D6-C318-11D0-A43F-00A0C9223196");
// A format type says which structure a media type's format block holds; check it before casting
// the block, since FORMAT_VideoInfo and FORMAT_VideoInfo2 stand for different layouts.
inline constexpr GUID FORMAT_VideoInfo = MakeGuid("05589F80-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID FORMAT_WaveFormatEx = MakeGuid("05589F81-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID FORMAT_MPEGVideo = MakeGuid("05589F82-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID FORMAT_MPEGStreams = MakeGuid("05589F83-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID FORMAT_DvInfo = MakeGuid("05589F84-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID FORMAT_VideoInfo2 = MakeGuid("F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA");
inline constexpr GUID FORMAT_MPEG2Video = MakeGuid("E06D80E3-DB46-11CF-B4D1-00805F6CBBEA");

inline constexpr GUID TIME_FORMAT_NONE = GUID_NULL;
inline constexpr GUID TIME_FORMAT_FRAME = MakeGuid("7B785570-8C82-11CF-BC0C-00AA00AC74F6");
inline constexpr GUID TIME_FORMAT_BYTE = MakeGuid("7B785571-8C82-11CF-BC0C-00AA00AC74F6");
inline constexpr GUID TIME_FORMAT_SAMPLE = MakeGuid("7B785572-8C82-11CF-BC0C-00AA00AC74F6");
inline constexpr GUID TIME_FORMAT_FIELD = MakeGuid("7B785573-8C82-11CF-BC0C-00AA00AC74F6");
// Counts units of 100 nanoseconds, so one second is 10,000,000.
inline constexpr GUID TIME_FORMAT_MEDIA_TIME = MakeGuid("7B785574-8C82-11CF-BC0C-00AA00AC74F6");

inline constexpr CLSID CLSID_FilterGraph = MakeGuid("E436EBB3-524F-11CE-9F53-0020AF0BA770");
inline constexpr CLSID CLSID_SystemClock = MakeGuid("E436EBB1-524F-11CE-9F53-0020AF0BA770");
inline constexpr CLSID CLSID_MemoryAllocator = MakeGuid("1E651CC0-B199-11D0-8212-00C04FC32C45");
