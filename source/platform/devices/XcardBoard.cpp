/*
 * Stands in for the decoder board and records what a client sends to it. A client finds the OSD
 * pin, starts it, allocates the buffer, fills it and submits; allocation is refused before Start.
 * Submit copies the buffer into a queue, and a worker thread takes the copies in order, records
 * each one and then sets the client's event. lock_ guards the queue, the buffer and the records,
 * and the readers return copies taken under it. The picture decoding works on such a copy and
 * needs no lock.
 */
#include "platform/devices/XcardBoard.h"

#include "platform/com/ClassFactory.h"
#include "platform/devices/XcardDecoder.h"
#include "platform/devices/XcardDvdControl.h"
#include "platform/devices/XcardPcmSwapper.h"
#include "platform/devices/XcardSplitters.h"
#include "platform/kernel/NamedObjects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>

namespace {
// An upload is this header, then 256 palette entries of 4 bytes (1024), then one palette index per
// pixel.
constexpr size_t OsdHeaderLength = 8;
constexpr size_t OsdPaletteLength = 1024;

std::string EnvironmentValue(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Guards latestBoard. That pointer owns a reference, so the newest board lives on after its client
// lets go, until another board replaces it.
std::mutex latestLock;
ComPtr<XcardBoard> latestBoard;

// The first byte is the highest: 02 D0 read with count 2 gives 0x02D0, or 720.
std::uint32_t ReadBigEndian(const BYTE* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

// Adding a half makes the truncating cast round to the nearest. Clamping comes before the cast
// because converting a float outside the range of BYTE is undefined.
BYTE Clamp(float value)
{
    return static_cast<BYTE>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

template <class Filter>
HRESULT RegisterSimulatedClass(const CLSID& clsid)
{
    ComPtr<ClassFactory<Filter>> factory = MakeComObject<ClassFactory<Filter>>();
    DWORD cookie = 0;
    return CoRegisterClassObject(clsid, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
}

class XcardBoardFactory final : public ComObject<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        ComPtr<XcardBoard> board = MakeComObject<XcardBoard>();
        {
            std::lock_guard hold(latestLock);
            latestBoard = board;
        }
        // The client's reference comes from QueryInterface, while the local pointer drops its own
        // on return. The board has become the latest one even when the interface asked for is
        // refused.
        return board->QueryInterface(riid, object);
    }
    HRESULT LockServer(BOOL) override { return S_OK; }
};
}

// The thread starts inside the initialiser list and uses the other members at once, so worker_
// must stay the last member declared.
XcardBoard::XcardBoard()
        : uploadFile_(EnvironmentValue("LUMARO_XCARD_UPLOAD_FILE")),
          worker_([this] { CompleteUploads(); })
{}

// stopping_ is set under the lock, so the worker cannot miss it between testing its condition and
// going to sleep. The join must end before the members go, and it waits until the queued uploads
// are complete.
XcardBoard::~XcardBoard()
{
    {
        std::lock_guard hold(lock_);
        stopping_ = true;
    }
    pending_.notify_all();
    worker_.join();
}

HRESULT XcardBoard::FindPin(LONG index, LONG direction, const wchar_t* name, REFGUID category, IXcardPin** pin)
{
    if (!pin)
        return E_POINTER;
    *pin = nullptr;
    // Just one combination of arguments finds the pin; the name is compared with case.
    if (index != 0 || direction != -2 || !name || std::wcscmp(name, XcardOsdPinName) != 0
        || category != XcardOsdPinCategory)
        return E_INVALIDARG;
    *pin = static_cast<IXcardPin*>(this);
    AddRef();
    return S_OK;
}

HRESULT XcardBoard::Start()
{
    std::lock_guard hold(lock_);
    started_ = true;
    return S_OK;
}

HRESULT XcardBoard::AllocateBuffer(ULONG length, BYTE** address, ULONG* size)
{
    if (!address || !size)
        return E_POINTER;
    std::lock_guard hold(lock_);
    if (!started_)
        return E_UNEXPECTED;
    // A further call may move the storage, so the address given out earlier must not be used any
    // more; Submit takes only the current one.
    buffer_.assign(length, 0);
    *address = buffer_.data();
    *size = length;
    return S_OK;
}

HRESULT XcardBoard::Submit(const BYTE* request, XcardCompletion* completion)
{
    if (!request || !completion)
        return E_POINTER;
    // The request has three 32-bit words at its start, the length at byte 40 and the buffer's
    // address at byte 48; with 8-byte pointers it ends at 56, the length checked below. The fields
    // are copied out because the request is plain bytes with no promised alignment.
    std::uint32_t header[3];
    std::memcpy(header, request, sizeof header);
    std::uint32_t length = 0;
    BYTE* address = nullptr;
    std::memcpy(&length, request + 40, sizeof length);
    std::memcpy(&address, request + 48, sizeof address);
    std::lock_guard hold(lock_);
    // Only the board's own buffer is ever read: any other address is refused.
    if (header[0] != XcardRequestLength || header[1] != 1 || header[2] != 48 || address != buffer_.data()
        || length > buffer_.size())
        return E_INVALIDARG;
    // The picture is copied now, so the client may refill the buffer before the upload completes.
    // The completion is kept as a pointer and must stay alive until its event is set.
    queue_.emplace_back(std::vector<BYTE>(buffer_.begin(), buffer_.begin() + length), completion);
    pending_.notify_all();
    return E_PENDING;
}

void XcardBoard::CompleteUploads()
{
    std::unique_lock hold(lock_);
    for (;;) {
        pending_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        // After the wait an empty queue can only mean stopping, so uploads still queued at
        // destruction are completed first and their clients are not left waiting.
        if (queue_.empty())
            return;
        auto [copy, completion] = std::move(queue_.front());
        queue_.pop_front();
        if (!uploadFile_.empty()) {
            // The file is written without the lock, so that Submit and the readers do not wait for
            // the disk. The upload has already left the queue and belongs to this thread alone.
            hold.unlock();
            PublishUpload(copy);
            hold.lock();
        }
        // A shorter upload is still kept and counted, but adds no palette, so the log can have
        // fewer entries than uploads_.
        if (copy.size() >= OsdHeaderLength + OsdPaletteLength)
            palettes_.emplace_back(copy.begin() + OsdHeaderLength, copy.begin() + OsdHeaderLength + OsdPaletteLength);
        lastUpload_ = std::move(copy);
        ++uploads_;
        // The event comes last: a client that wakes finds the result set and, through the readers,
        // this upload recorded. The completion may be gone once the event is set, so nothing
        // touches it afterwards.
        completion->result = S_OK;
        SetEvent(completion->event);
    }
}

void XcardBoard::PublishUpload(const std::vector<BYTE>& upload) const
{
    // A reader opens either the previous picture or this one, never half of one.
    const std::string written = uploadFile_ + ".new";
    {
        std::ofstream out(written, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(upload.data()), std::streamsize(upload.size()));
        if (!out.flush())
            return;
    }
    std::error_code error;
    std::filesystem::rename(written, uploadFile_, error);
}

HRESULT XcardBoard::Set(ULONG property, const void* value, ULONG size)
{
    // Null with size 0 is allowed and stores an empty value, which Property returns just as it
    // does for a property never set.
    if (!value && size)
        return E_POINTER;
    std::lock_guard hold(lock_);
    const auto* bytes = static_cast<const BYTE*>(value);
    properties_[property].assign(bytes, bytes + size);
    return S_OK;
}

bool XcardBoard::Started()
{
    std::lock_guard hold(lock_);
    return started_;
}

int XcardBoard::UploadCount()
{
    std::lock_guard hold(lock_);
    return uploads_;
}

std::vector<BYTE> XcardBoard::LastUpload()
{
    std::lock_guard hold(lock_);
    return lastUpload_;
}

std::vector<std::vector<BYTE>> XcardBoard::PaletteLog()
{
    std::lock_guard hold(lock_);
    return palettes_;
}

std::vector<BYTE> XcardBoard::Property(ULONG property)
{
    std::lock_guard hold(lock_);
    auto found = properties_.find(property);
    return found == properties_.end() ? std::vector<BYTE>() : found->second;
}

std::vector<std::uint32_t> XcardBoard::DecodeLastUpload(int* width, int* height)
{
    return DecodeXcardUpload(LastUpload(), width, height);
}

ComPtr<XcardBoard> XcardBoard::Latest()
{
    std::lock_guard hold(latestLock);
    return latestBoard;
}

std::vector<std::uint32_t> DecodeXcardUpload(const std::vector<BYTE>& upload, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (upload.size() < OsdHeaderLength + OsdPaletteLength || upload[0] != 0x3E)
        return {};
    const int w = int(ReadBigEndian(&upload[4], 2));
    const int h = int(ReadBigEndian(&upload[6], 2));
    // The sizes are widened before multiplying, since two 16-bit sizes can exceed an int. Bytes
    // after the last pixel are ignored.
    if (upload.size() < OsdHeaderLength + OsdPaletteLength + size_t(w) * size_t(h))
        return {};
    std::uint32_t palette[256];
    for (int i = 0; i < 256; ++i) {
        const BYTE* entry = &upload[OsdHeaderLength + 4 * size_t(i)];
        // Entries are alpha, Y, Cb, Cr in video range, where Y runs from 16 to 235. With Cb and Cr
        // at 128, Y 16 gives 0 and Y 235 gives 1.164 x 219 = 254.9, rounded to 255.
        const float y = 1.164f * (float(entry[1]) - 16);
        const float cb = float(entry[2]) - 128;
        const float cr = float(entry[3]) - 128;
        palette[i] = std::uint32_t(entry[0]) << 24 | std::uint32_t(Clamp(y + 1.596f * cr)) << 16
            | std::uint32_t(Clamp(y - 0.813f * cr - 0.391f * cb)) << 8 | Clamp(y + 2.018f * cb);
    }
    std::vector<std::uint32_t> pixels(size_t(w) * size_t(h));
    const BYTE* indices = &upload[OsdHeaderLength + OsdPaletteLength];
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = palette[indices[i]];
    *width = w;
    *height = h;
    return pixels;
}

bool RegisterXcardBoardSimulation()
{
    // The environment is read at the first call only, and later calls return the same answer.
    // Registration stops at the first class that fails, and the answer is then false though the
    // classes before it were entered.
    static const bool registered = [] {
        const char* wanted = std::getenv("LUMARO_XCARD_SIMULATION");
        if (!wanted || std::strcmp(wanted, "1") != 0)
            return false;
        ComPtr<XcardBoardFactory> factory = MakeComObject<XcardBoardFactory>();
        DWORD cookie = 0;
        return SUCCEEDED(CoRegisterClassObject(CLSID_XcardDevice, factory.Get(), CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie))
            && SUCCEEDED(RegisterSimulatedClass<XcardPcmSwapper>(CLSID_XcardPcmSwapper))
            && SUCCEEDED(RegisterSimulatedClass<XcardDecoder>(CLSID_XcardDecoder))
            && SUCCEEDED(RegisterSimulatedClass<XcardMpegSplitter>(CLSID_XcardMpegSplitter))
            && SUCCEEDED(RegisterSimulatedClass<XcardAviSplitter>(CLSID_XcardAviSplitter))
            && SUCCEEDED(RegisterSimulatedClass<XcardSource>(CLSID_XcardSource))
            && SUCCEEDED(RegisterSimulatedClass<XcardDvdControl>(CLSID_XcardDvdControl));
    }();
    return registered;
}
