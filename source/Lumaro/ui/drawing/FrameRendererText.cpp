// The fonts the frame draws texts with and the host its text layers draw through.
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/DrawService.h"
#include "Lumaro/ui/drawing/FrameRenderer.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/TextLayer.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ResourceTable.h"

// Answers a text layer from the engine's current state at each call and stores nothing but the
// engine reference. Layers therefore see a new scale or display mode at once, and the engine must
// outlive the host.
class EngineTextHost final : public TextLayerHost {
public:
    explicit EngineTextHost(OsdEngine& engine) : engine_(engine) {}

    DrawingScale Scale() const override { return engine_.Frame().ControlSpace().scale; }
    bool RightToLeft() const override { return engine_.Resources().RightToLeftReading(); }
    LONG DisplayMode() const override { return engine_.Frame().DisplayMode(); }
    bool ThickOutline() const override
    {
        return Settings::MainProcessRecord().thickTextOutline != 0 && engine_.Input().FullScreenDisplay();
    }
    std::int64_t NextLoadVersion() override { return engine_.Frame().NextLoadVersion(); }
    void AddTextLayer(TextLayer* layer) override { engine_.Draw().AddTextLayer(layer); }
    void RemoveTextLayer(TextLayer* layer) override { engine_.Draw().RemoveTextLayer(layer); }
    RECT OutputClip(LONG x, LONG y, LONG width, LONG height) const override
    {
        return engine_.Draw().OutputClip(x, y, width, height);
    }
    IDirect3DTexture9* BlankTexture() override { return engine_.Frame().Drawing().blankTexture.Get(); }
    HRESULT DrawLayer(IEffectStack* effects, std::vector<DrawVertex>& vertices, IDirect3DTexture9* texture0,
                      IDirect3DTexture9* texture1, DibSurface* source0, DibSurface* source1, std::int64_t version0,
                      std::int64_t version1, IUnknown* owner) override
    {
        // The alignment changes the caller's vertices in place and has to come first, as DrawImage
        // is given the same array.
        AlignVerticesToPixels(engine_.Frame().DisplayMode(), vertices.data(), vertices.size());
        return engine_.Frame().DrawImage(effects, nullptr, vertices.data(), vertices.size(), texture0, texture1,
                                         source0, source1, version0, version1, owner);
    }

private:
    OsdEngine& engine_;
};

std::unique_ptr<TextLayerHost> MakeEngineTextHost(OsdEngine& engine)
{
    return std::make_unique<EngineTextHost>(engine);
}

void TextLayerHostDeleter::operator()(TextLayerHost* host) const
{
    // The whole type must be known here, because deleting an incomplete type would not run its
    // destructor.
    delete host;
}

void FontTableDeleter::operator()(FontTable* table) const
{
    delete table;
}

TextLayerHost& FrameRenderer::TextHost()
{
    // Made at the first request and kept from then on. The release hands the host over to
    // textHost_, which owns it afterwards.
    if (!textHost_)
        textHost_.reset(MakeEngineTextHost(engine_).release());
    return *textHost_;
}

FontTable& FrameRenderer::Fonts()
{
    if (!fonts_)
        fonts_.reset(new FontTable);
    return *fonts_;
}

// Works like AcquireImage: the table owns the font, the caller gets a plain pointer, and a font
// asked for during a page load goes through that page's table until PrepareResources adopts it.
HRESULT FrameRenderer::AcquireFont(const SkinFontStyle& style, FontHandle** font)
{
    if (!font)
        return E_POINTER;
    *font = nullptr;
    auto entry = std::unique_ptr<FontHandle>(new (std::nothrow) FontHandle(FontHandle::FromStyle(style)));
    // The nothrow form gives null when the handle cannot be allocated, which becomes an error code
    // here.
    if (!entry)
        return E_OUTOFMEMORY;
    Page* const loadingPage = engine_.Pages().LoadingPage();
    CriticalSectionLock hold(engineLock_);
    engine_.Resources().CountAcquisition();
    FontTable* loading = loadingPage ? &drawing_->loadingFonts[loadingPage] : nullptr;
    // A new font gets its base font at the next device set-up.
    *font = InternResource(Fonts(), loading, std::move(entry));
    return S_OK;
}

// The handles stay where they are, so pointers given out by AcquireFont remain valid while the
// fonts behind them are replaced. Fonts still in a loading page's table are not reached: SetDevice
// makes their base fonts once they are adopted.
void FrameRenderer::RemakeFonts()
{
    CriticalSectionLock hold(engineLock_);
    FontTable& fonts = Fonts();
    for (size_t i = 0; i < fonts.Count(); ++i) {
        FontHandle* font = fonts.At(i);
        // The old fonts are let go before the new size offset is set, so that none made with the
        // former offset stays in the handle.
        font->Release();
        font->textSizeOffset = engine_.TextSizeOffset();
        font->baseFont = font->CreateFont(0);
    }
}
