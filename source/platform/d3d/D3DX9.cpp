/*
 * Implements shader assembly, surface copies and BMP export over the device layer's pixel
 * functions. What is handed out is a reference-counted Buffer that owns its bytes: the producing
 * function fills a vector and moves it through HandBuffer. PutWord stores the numbers in these
 * blocks in little-endian order, whatever the machine's own order.
 */
#include "platform/d3d/D3DX9.h"

#include "platform/com/ComObject.h"
#include "platform/d3d/Direct3DDevice.h"
#include "platform/d3d/ShaderAssembler.h"

#include <cstring>
#include <vector>

namespace {

class Buffer : public ComObject<ID3DXBuffer> {
public:
    explicit Buffer(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // The pointer stays good as long as the Buffer lives, since the vector is not resized after
    // construction.
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return static_cast<DWORD>(bytes_.size()); }

private:
    std::vector<std::uint8_t> bytes_;
};

// Detach passes the object's reference on, so the caller must release it. On failure *buffer is
// not touched.
HRESULT HandBuffer(std::vector<std::uint8_t> bytes, ID3DXBuffer** buffer)
{
    ComPtr<Buffer> object = MakeComObject<Buffer>(std::move(bytes));
    if (!object)
        return E_OUTOFMEMORY;
    *buffer = object.Detach();
    return D3D_OK;
}

// Stores the low `size` bytes, lowest first: 54 in four bytes becomes 36 00 00 00 in hexadecimal.
// The vector must already reach past the last byte, as nothing is appended.
void PutWord(std::vector<std::uint8_t>& bytes, size_t at, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}

HRESULT D3DXAssembleShader(const char* text, UINT length, const D3DXMACRO* defines, ID3DXInclude* include, DWORD,
                           ID3DXBuffer** shader, ID3DXBuffer** errors)
{
    // Both outputs are cleared before any check, so a failed call leaves no stale pointer for the
    // caller to release.
    if (shader != nullptr)
        *shader = nullptr;
    if (errors != nullptr)
        *errors = nullptr;
    AssembledPixelShader assembled;
    if (defines != nullptr || include != nullptr)
        assembled.error = "ps.1.1: defines and includes are not supported";
    else
        assembled = AssemblePixelShader(text, length);
    if (!assembled.ok) {
        if (errors != nullptr) {
            std::vector<std::uint8_t> message(assembled.error.begin(), assembled.error.end());
            // The terminator belongs to the buffer, so its size is one more than the message's
            // length.
            message.push_back(0);
            HandBuffer(std::move(message), errors);
        }
        return D3DERR_INVALIDCALL;
    }
    // Checked only after assembly, so a call without an output still reports errors in the text.
    if (shader == nullptr)
        return D3DERR_INVALIDCALL;
    // Two header words, then the GLSL text rounded up to whole words: 10 bytes of text need 3
    // words, so the block has 5 words or 20 bytes. The zero fill supplies the padding, and the
    // second header word keeps the exact length of 10.
    const size_t words = 2 + (assembled.glsl.size() + 3) / 4;
    std::vector<std::uint8_t> tokens(words * 4, 0);
    PutWord(tokens, 0, D3DPS_VERSION(1, 1), 4);
    PutWord(tokens, 4, static_cast<std::uint32_t>(assembled.glsl.size()), 4);
    std::memcpy(tokens.data() + 8, assembled.glsl.data(), assembled.glsl.size());
    return HandBuffer(std::move(tokens), shader);
}

HRESULT D3DXLoadSurfaceFromMemory(IDirect3DSurface9* destination, const void*, const RECT* destinationRect,
                                  const void* source, D3DFORMAT sourceFormat, UINT pitch, const void*,
                                  const RECT* sourceRect, DWORD filter, D3DCOLOR colourKey)
{
    // The low byte of the filter names the method; the modifier bits above it are ignored.
    if (destination == nullptr || source == nullptr || sourceRect == nullptr || sourceFormat != D3DFMT_A8R8G8B8
        || (filter & 0xFF) != D3DX_FILTER_NONE || colourKey != 0)
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc{};
    destination->GetDesc(&desc);
    const RECT target = destinationRect != nullptr
        ? *destinationRect
        : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    // Nothing is scaled, so the sizes must agree. A negative source origin would address pixels
    // ahead of the given rows.
    if (target.right - target.left != sourceRect->right - sourceRect->left
        || target.bottom - target.top != sourceRect->bottom - sourceRect->top || sourceRect->left < 0
        || sourceRect->top < 0)
        return D3DERR_INVALIDCALL;
    // The pitch is signed: bottom-up rows come with a negative one.
    const auto signedPitch = static_cast<std::int32_t>(pitch);
    // Rows are stepped in whole 32-bit pixels, so a pitch that is no multiple of 4 cannot be
    // expressed.
    if (signedPitch % 4 != 0)
        return D3DERR_INVALIDCALL;
    const std::ptrdiff_t pitchWords = signedPitch / 4;
    // With a pitch of -256 the step is -64 pixels, so a source top of 2 starts 128 pixels before
    // `source`, plus the left offset.
    const auto* first = static_cast<const std::uint32_t*>(source) + sourceRect->top * pitchWords + sourceRect->left;
    return WriteSurfacePixels(destination, target, first, pitchWords);
}

HRESULT D3DXSaveSurfaceToFileInMemory(ID3DXBuffer** buffer, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* surface,
                                      const void*, const RECT* rect)
{
    if (buffer == nullptr || surface == nullptr || format != D3DXIFF_BMP)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    std::vector<std::uint32_t> pixels;
    UINT width = 0;
    UINT height = 0;
    const HRESULT result = ReadSurfacePixels(surface, &pixels, &width, &height);
    if (FAILED(result))
        return result;
    RECT area{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    if (rect != nullptr) {
        // Empty and inverted rectangles are refused too, which keeps the unsigned width and height
        // below at 1 or more.
        if (rect->left < 0 || rect->top < 0 || rect->right > area.right || rect->bottom > area.bottom
            || rect->left >= rect->right || rect->top >= rect->bottom)
            return D3DERR_INVALIDCALL;
        area = *rect;
    }
    const auto w = static_cast<std::uint32_t>(area.right - area.left);
    const auto h = static_cast<std::uint32_t>(area.bottom - area.top);
    // A BITMAPFILEHEADER, a BITMAPINFOHEADER and 32-bit rows, bottom row first.
    constexpr size_t headers = 14 + 40;
    // A 2 x 2 picture takes 54 + 16 = 70 bytes. Rows of 32-bit pixels need no padding, and header
    // fields not set below stay zero, which for the compression field means uncompressed.
    std::vector<std::uint8_t> bytes(headers + static_cast<size_t>(w) * h * 4, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutWord(bytes, 2, static_cast<std::uint32_t>(bytes.size()), 4);
    PutWord(bytes, 10, headers, 4);
    PutWord(bytes, 14, 40, 4);
    PutWord(bytes, 18, w, 4);
    // A positive height tells BMP readers that the bottom row comes first, matching the order
    // written below.
    PutWord(bytes, 22, h, 4);
    PutWord(bytes, 26, 1, 2);
    PutWord(bytes, 28, 32, 2);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t* row = pixels.data() + static_cast<size_t>(area.top + y) * width + area.left;
        // For a height of 3, row 0 goes to place 2 and row 2 to place 0.
        std::uint8_t* out = bytes.data() + headers + static_cast<size_t>(h - 1 - y) * w * 4;
        for (std::uint32_t x = 0; x < w; ++x)
            PutWord(bytes, static_cast<size_t>(out - bytes.data()) + x * 4, row[x], 4);
    }
    return HandBuffer(std::move(bytes), buffer);
}

BOOL D3DXCheckVersion(UINT d3dSdkVersion, UINT d3dxSdkVersion)
{
    return d3dSdkVersion == D3D_SDK_VERSION && d3dxSdkVersion == D3DX_SDK_VERSION;
}
