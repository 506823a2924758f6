#pragma once
// The Xcard decoder board's objects as the program reaches them: the device object
// with its pin lookup, the OSD pin, the pin's buffer interface (allocates the OSD
// buffer, takes asynchronous 56-byte submissions) and its property interface.
//
// The board does not exist here: XcardBoard simulates it faithfully. It completes
// each submission on a thread of its own (E_PENDING, then the completion's event),
// keeps the last uploaded buffer, the upload count and the properties, and decodes
// the buffer's picture (palette indices over a YCbCr palette) into RGB for tests and
// for looking at. It is entered in the class table only when the environment has
// LUMARO_XCARD_SIMULATION=1; otherwise creating the device fails as on a machine
// without the board. With LUMARO_XCARD_UPLOAD_FILE naming a file as well, each completed
// upload replaces that file whole (written beside it, then renamed), so that another
// process can look at what the board shows.
#include "platform/com/ComObject.h"
#include "platform/kernel/Handle.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline constexpr CLSID CLSID_XcardDevice = MakeGuid("5E91AF27-24D3-47AC-9C55-132F04C98281");
inline constexpr GUID XcardOsdPinCategory = MakeGuid("4757FEB1-883D-41D4-990B-2E7E9018B73A");
inline constexpr wchar_t XcardOsdPinName[] = L"CATEGORY_PIN_OSD";

// Properties of the OSD pin.
constexpr ULONG XcardPropertyDestination = 822;
constexpr ULONG XcardPropertyOsdOn = 824;
// Length of an upload request.
constexpr ULONG XcardRequestLength = 56;

// Where an asynchronous submission reports its end: the board sets the event.
struct XcardCompletion {
    HANDLE event = nullptr;
    HRESULT result = S_OK;
};

struct IXcardPin : IUnknown {
    static constexpr GUID Iid = MakeGuid("0FE5EF24-7A07-4EA0-9DB7-380A8CBB23E6");
    virtual HRESULT Start() = 0;
};

struct IXcardDevice : IUnknown {
    static constexpr GUID Iid = MakeGuid("27128970-797A-460E-92EE-B63F98D755BF");
    virtual HRESULT FindPin(LONG index, LONG direction, const wchar_t* name, REFGUID category, IXcardPin** pin) = 0;
};

struct IXcardBuffer : IUnknown {
    static constexpr GUID Iid = MakeGuid("9CB7F9A8-0AE5-4A2C-99DB-9B4D58967B45");
    // A buffer of at least the length, owned by the pin until it is released.
    virtual HRESULT AllocateBuffer(ULONG length, BYTE** address, ULONG* size) = 0;
    // E_PENDING: the board completes the request later through the completion.
    virtual HRESULT Submit(const BYTE* request, XcardCompletion* completion) = 0;
};

struct IXcardProperties : IUnknown {
    static constexpr GUID Iid = MakeGuid("5D896824-4239-4DDB-AF13-C80936C246BD");
    virtual HRESULT Set(ULONG property, const void* value, ULONG size) = 0;
};

// The simulated board: the device object and its one OSD pin.
class XcardBoard final : public ComObject<IXcardDevice, IXcardPin, IXcardBuffer, IXcardProperties> {
public:
    XcardBoard();
    ~XcardBoard() override;

    HRESULT FindPin(LONG index, LONG direction, const wchar_t* name, REFGUID category, IXcardPin** pin) override;
    HRESULT Start() override;
    HRESULT AllocateBuffer(ULONG length, BYTE** address, ULONG* size) override;
    HRESULT Submit(const BYTE* request, XcardCompletion* completion) override;
    HRESULT Set(ULONG property, const void* value, ULONG size) override;

    bool Started();
    int UploadCount();
    // The buffer as it was at the last completed upload.
    std::vector<BYTE> LastUpload();
    // Every completed upload's palette (1024 bytes each), in order.
    std::vector<std::vector<BYTE>> PaletteLog();
    std::vector<BYTE> Property(ULONG property);
    // The last upload's picture as 0xAARRGGBB pixels, rows from the top.
    std::vector<std::uint32_t> DecodeLastUpload(int* width, int* height);

    // The board of the latest instance the class table made, for tests.
    static ComPtr<XcardBoard> Latest();

private:
    void CompleteUploads();
    void PublishUpload(const std::vector<BYTE>& upload) const;

    std::mutex lock_;
    std::condition_variable pending_;
    std::deque<std::pair<std::vector<BYTE>, XcardCompletion*>> queue_;
    bool stopping_ = false;
    bool started_ = false;
    std::vector<BYTE> buffer_;
    std::vector<BYTE> lastUpload_;
    std::vector<std::vector<BYTE>> palettes_;
    int uploads_ = 0;
    std::map<ULONG, std::vector<BYTE>> properties_;
    const std::string uploadFile_;
    std::thread worker_;
};

// An upload's picture as 0xAARRGGBB pixels, rows from the top; nothing (and 0 x 0) when
// the bytes hold no whole OSD picture.
std::vector<std::uint32_t> DecodeXcardUpload(const std::vector<BYTE>& upload, int* width, int* height);

// Enters the simulated board and the simulated classes of its decoder software (the
// decoder, the MPEG and AVI splitters, the source, the "PCM Swapper" and the DVD
// control) in the class table when LUMARO_XCARD_SIMULATION is "1"; true when it did
// (once a process).
bool RegisterXcardBoardSimulation();
