#pragma once
// Small filters for the sound-side suites: a push source of given audio bytes, a
// renderer that keeps what it receives, a stream source that serves bytes through
// IAsyncReader, and the audio types and tones they carry.
#include "platform/dshow/core/BaseRenderer.h"
#include "platform/dshow/core/Source.h"
#include "platform/dshow/installed/PcmFormat.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace audio_test {

// The PCM (or float) type of the layout.
CMediaType PcmType(bool isFloat, WORD bits, WORD channels, DWORD rate);
// A tone of the frequency at the amplitude (of full scale), 16-bit, on every channel.
std::vector<BYTE> Tone16(double frequency, double amplitude, WORD channels, DWORD rate, double seconds);
// Little-endian 16-bit samples.
std::vector<std::int16_t> Samples16(const std::vector<BYTE>& bytes);

// The float samples of a disk-driver output file (stereo).
std::vector<float> DiskFloats(const std::vector<unsigned char>& bytes);

struct PlayedSound {
    std::size_t frames = 0;
    double frequency = 0;
    float peak = 0;
    float leftPeak = 0;
    float rightPeak = 0;
};

// The sound in a disk-driver output of the rate: the frames of its runs of sound (a
// machine too busy to feed the device in time leaves runs of silence between them,
// which are not counted), the tone's frequency from the rising zero crossings inside
// the runs, and the peak.
PlayedSound MeasureDiskSound(const std::vector<float>& samples, DWORD rate);

// Delivers the bytes in parts of about a tenth of a second (whole blocks), timed from
// the type's average byte rate, then ends the stream.
class AudioBytesSource : public CSource {
public:
    AudioBytesSource(const CMediaType& type, std::vector<BYTE> bytes);
};

// Takes any audio type and keeps the bytes of every sample it renders.
class AudioCapture : public CBaseRenderer {
public:
    AudioCapture();
    HRESULT CheckMediaType(const CMediaType* type) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;
    HRESULT EndOfStream() override;

    // Waits (with a generous deadline) for the end of the stream.
    bool WaitForEnd();
    std::vector<BYTE> Bytes();
    std::vector<REFERENCE_TIME> Starts();

private:
    std::mutex lock_;
    std::condition_variable ended_;
    bool end_ = false;
    std::vector<BYTE> bytes_;
    std::vector<REFERENCE_TIME> starts_;
};

// A stream source whose one output pin "Output" offers MEDIATYPE_Stream/WAVE and
// serves the bytes through IAsyncReader::SyncRead and Length; it notes any read that
// reaches past the end (answered S_FALSE with the bytes there are).
class MemoryStreamSource : public CBaseFilter {
public:
    explicit MemoryStreamSource(std::vector<BYTE> bytes);
    ~MemoryStreamSource() override;
    int GetPinCount() override { return 1; }
    CBasePin* GetPin(int index) override;
    bool ReadPastEnd() const;

private:
    class ReaderPin;
    CriticalSection lock_;
    std::unique_ptr<ReaderPin> pin_;
};

// Connects two pins directly; runs a chain without a graph (no clock: samples render
// as they come); stops it and disconnects every pin, which breaks the references the
// pins hold on each other.
HRESULT ConnectPins(IBaseFilter* from, const wchar_t* outName, IBaseFilter* to, const wchar_t* inName);
void RunFilters(const std::vector<IBaseFilter*>& downstreamFirst);
void StopFilters(const std::vector<IBaseFilter*>& downstreamFirst);
void DisconnectFilters(const std::vector<IBaseFilter*>& filters);

} // namespace audio_test
