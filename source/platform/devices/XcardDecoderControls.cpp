/*
 * Keeps the control values behind one mutex, lock_, together with a log of the calls made. An
 * interface call takes the lock, adds its entry to calls_ and then reads or writes its value, so
 * the log's order is the order in which the calls took effect. A getter given a null pointer
 * returns before that and leaves no entry. The setup and inspection functions at the end take the
 * same lock but do not log, so looking at the state does not change the record.
 */
#include "platform/devices/XcardDecoderControls.h"

#include <cstdio>

// The caller must hold lock_. Setters pass their argument, which is added in hexadecimal: a
// brightness of 500 gives "SetBrightness 0x1F4". Getters pass null and log the bare name.
void XcardDecoderControls::Log(const char* operation, const DWORD* value)
{
    std::string entry = operation;
    if (value) {
        // The longest text, " 0xFFFFFFFF", needs 12 bytes with its terminator.
        char text[16];
        std::snprintf(text, sizeof text, " 0x%X", static_cast<unsigned>(*value));
        entry += text;
    }
    calls_.push_back(std::move(entry));
}

HRESULT XcardDecoderControls::GetFrequency(DWORD* frequency)
{
    if (!frequency)
        return E_POINTER;
    std::lock_guard hold(lock_);
    Log("GetFrequency", nullptr);
    *frequency = frequency_;
    return S_OK;
}

HRESULT XcardDecoderControls::GetOutputFlags(DWORD* flags)
{
    if (!flags)
        return E_POINTER;
    std::lock_guard hold(lock_);
    Log("GetOutputFlags", nullptr);
    *flags = outputFlags_;
    return S_OK;
}

HRESULT XcardDecoderControls::SetOutputFlags(DWORD flags)
{
    std::lock_guard hold(lock_);
    Log("SetOutputFlags", &flags);
    outputFlags_ = flags;
    return S_OK;
}

HRESULT XcardDecoderControls::GetHdtvMode(DWORD* index)
{
    if (!index)
        return E_POINTER;
    std::lock_guard hold(lock_);
    Log("GetHdtvMode", nullptr);
    *index = hdtvMode_;
    return S_OK;
}

HRESULT XcardDecoderControls::SetHdtvMode(DWORD index)
{
    std::lock_guard hold(lock_);
    Log("SetHdtvMode", &index);
    // A refused index is already in the log by now, but the previous mode stays in force.
    if (refusedHdtvModes_.contains(index))
        return E_FAIL;
    hdtvMode_ = index;
    return S_OK;
}

HRESULT XcardDecoderControls::SetAudioMode(DWORD mode)
{
    std::lock_guard hold(lock_);
    Log("SetAudioMode", &mode);
    audioMode_ = mode;
    return S_OK;
}

HRESULT XcardDecoderControls::SetAudioChannel(DWORD channel)
{
    std::lock_guard hold(lock_);
    Log("SetAudioChannel", &channel);
    audioChannel_ = channel;
    return S_OK;
}

HRESULT XcardDecoderControls::SetBrightness(DWORD value)
{
    std::lock_guard hold(lock_);
    Log("SetBrightness", &value);
    picture_.brightness = value;
    return S_OK;
}

HRESULT XcardDecoderControls::SetSaturation(DWORD value)
{
    std::lock_guard hold(lock_);
    Log("SetSaturation", &value);
    picture_.saturation = value;
    return S_OK;
}

HRESULT XcardDecoderControls::SetContrast(DWORD value)
{
    std::lock_guard hold(lock_);
    Log("SetContrast", &value);
    picture_.contrast = value;
    return S_OK;
}

// The field comes by reference so that it is read only once lock_ is held; passed by value, it
// would be read before the lock.
HRESULT XcardDecoderControls::Read(const char* operation, const DWORD& field, DWORD* value)
{
    if (!value)
        return E_POINTER;
    std::lock_guard hold(lock_);
    Log(operation, nullptr);
    *value = field;
    return S_OK;
}

HRESULT XcardDecoderControls::GetAudioMode(DWORD* mode)
{
    return Read("GetAudioMode", audioMode_, mode);
}

HRESULT XcardDecoderControls::GetBrightness(DWORD* value)
{
    return Read("GetBrightness", picture_.brightness, value);
}

HRESULT XcardDecoderControls::GetSaturation(DWORD* value)
{
    return Read("GetSaturation", picture_.saturation, value);
}

HRESULT XcardDecoderControls::GetContrast(DWORD* value)
{
    return Read("GetContrast", picture_.contrast, value);
}

void XcardDecoderControls::SetFrequency(DWORD frequency)
{
    std::lock_guard hold(lock_);
    frequency_ = frequency;
}

// Replaces the whole set. A mode already chosen stays, even if its index is now refused.
void XcardDecoderControls::RefuseHdtvModes(std::set<DWORD> indexes)
{
    std::lock_guard hold(lock_);
    refusedHdtvModes_ = std::move(indexes);
}

DWORD XcardDecoderControls::OutputFlags()
{
    std::lock_guard hold(lock_);
    return outputFlags_;
}

DWORD XcardDecoderControls::HdtvMode()
{
    std::lock_guard hold(lock_);
    return hdtvMode_;
}

DWORD XcardDecoderControls::AudioMode()
{
    std::lock_guard hold(lock_);
    return audioMode_;
}

DWORD XcardDecoderControls::AudioChannel()
{
    std::lock_guard hold(lock_);
    return audioChannel_;
}

XcardPictureValues XcardDecoderControls::Picture()
{
    std::lock_guard hold(lock_);
    return picture_;
}

// Returns a copy, so the caller can walk through it while other threads go on logging.
std::vector<std::string> XcardDecoderControls::Calls()
{
    std::lock_guard hold(lock_);
    return calls_;
}
