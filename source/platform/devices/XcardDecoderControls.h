#pragma once
// What the simulated decoder answers on its output, audio and picture interfaces: the
// values last written, a log of every call ("SetOutputFlags 0x21", "GetHdtvMode", ...)
// and the HDTV mode indexes this card refuses, which a test sets. The decoder object
// forwards its three interfaces here. Thread-safe.
#include "platform/devices/XcardDecoderInterfaces.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

struct XcardPictureValues {
    DWORD brightness = 500;
    DWORD saturation = 500;
    DWORD contrast = 500;
};

class XcardDecoderControls {
public:
    HRESULT GetFrequency(DWORD* frequency);
    HRESULT GetOutputFlags(DWORD* flags);
    HRESULT SetOutputFlags(DWORD flags);
    HRESULT GetHdtvMode(DWORD* index);
    HRESULT SetHdtvMode(DWORD index);
    HRESULT SetAudioMode(DWORD mode);
    HRESULT SetAudioChannel(DWORD channel);
    HRESULT SetBrightness(DWORD value);
    HRESULT SetSaturation(DWORD value);
    HRESULT SetContrast(DWORD value);
    HRESULT GetAudioMode(DWORD* mode);
    HRESULT GetBrightness(DWORD* value);
    HRESULT GetSaturation(DWORD* value);
    HRESULT GetContrast(DWORD* value);

    // For tests: the material's frequency, the refused HDTV indexes, what was written.
    void SetFrequency(DWORD frequency);
    void RefuseHdtvModes(std::set<DWORD> indexes);
    DWORD OutputFlags();
    DWORD HdtvMode();
    DWORD AudioMode();
    DWORD AudioChannel();
    XcardPictureValues Picture();
    std::vector<std::string> Calls();

private:
    void Log(const char* operation, const DWORD* value);
    HRESULT Read(const char* operation, const DWORD& field, DWORD* value);

    std::mutex lock_;
    DWORD frequency_ = XcardFrequency60;
    DWORD outputFlags_ = XcardOutputTv;
    DWORD hdtvMode_ = 0;
    DWORD audioMode_ = 0;
    DWORD audioChannel_ = 0;
    XcardPictureValues picture_;
    std::set<DWORD> refusedHdtvModes_;
    std::vector<std::string> calls_;
};
