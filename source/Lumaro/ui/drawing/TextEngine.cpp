/*
 * Connects the engine with its text layers and its fonts. Layers see the engine only as a
 * TextLayerHost, whose adapter here forwards their questions, registrations and draws. Fonts are
 * interned in one table, so AcquireFont hands out entries that RemakeFonts later gives their base
 * fonts. The layer list and the font table are worked on under the engine lock.
 */
#include "Lumaro/settings/MainSettings.h"
#include "Lumaro/ui/OsdEngine.h"
#include "Lumaro/ui/drawing/FrameState.h"
#include "Lumaro/ui/drawing/TextLayer.h"
#include "Lumaro/ui/resources/FontHandle.h"
#include "Lumaro/ui/resources/ResourceTable.h"

#include <algorithm>

// Holds the engine by reference, so it must not outlive it; the engine keeps its own instance in
// textHost_.
class EngineTextHost final : public TextLayerHost {
public:
    explicit EngineTextHost(OsdEngine& engine) : engine_(engine) {}

    DrawingScale Scale() const override { return engine_.ControlSpace().scale; }
    bool RightToLeft() const override { return engine_.Resources().RightToLeftReading(); }
    LONG DisplayMode() const override { return engine_.DisplayMode(); }
    bool ThickOutline() const override
    {
        // Both the setting and a full-screen display are needed.
        return Settings::MainProcessRecord().thickTextOutline != 0 && engine_.FullScreenDisplay();
    }
    std::int64_t NextLoadVersion() override { return engine_.NextLoadVersion(); }
    void AddTextLayer(TextLayer* layer) override
    {
        // ReleaseTextTextures walks this list under the same lock, so a layer cannot join or leave
        // during the walk.
        CriticalSectionLock hold(engine_.engineLock_);
        engine_.textLayers_.push_back(layer);
    }
    void RemoveTextLayer(TextLayer* layer) override
    {
        CriticalSectionLock hold(engine_.engineLock_);
        // Removing a layer that is not in the list does nothing.
        std::erase(engine_.textLayers_, layer);
    }
    RECT OutputClip(LONG x, LONG y, LONG width, LONG height) const override
    {
        return engine_.OutputClip(x, y, width, height);
    }
    IDirect3DTexture9* BlankTexture() override { return engine_.Drawing().blankTexture.Get(); }
    HRESULT DrawLayer(IEffectStack* effects, std::vector<DrawVertex>& vertices, IDirect3DTexture9* texture0,
                      IDirect3DTexture9* texture1, DibSurface* source0, DibSurface* source1, std::int64_t version0,
                      std::int64_t version1, IUnknown* owner) override
    {
        // Must come before the draw: the caller's own vertex array is passed to both calls, not a
        // copy.
        AlignVerticesToPixels(engine_.DisplayMode(), vertices.data(), vertices.size());
        return engine_.DrawImage(effects, nullptr, vertices.data(), vertices.size(), texture0, texture1, source0,
                                 source1, version0, version1, owner);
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
    // TextLayerHost is a complete type here, which the delete needs in order to run its
    // destructor.
    delete host;
}

void FontTableDeleter::operator()(FontTable* table) const
{
    delete table;
}

TextLayerHost& OsdEngine::TextHost()
{
    // Made on first use. The pointer is released from the factory's unique_ptr and handed to
    // textHost_, which then owns it.
    if (!textHost_)
        textHost_.reset(MakeEngineTextHost(*this).release());
    return *textHost_;
}

FontTable& OsdEngine::Fonts()
{
    if (!fonts_)
        fonts_.reset(new FontTable);
    return *fonts_;
}

HRESULT OsdEngine::AcquireFont(const SkinFontStyle& style, FontHandle** font)
{
    if (!font)
        return E_POINTER;
    *font = nullptr;
    // Built before the lock is taken; the unique_ptr owns the new entry until InternResource takes
    // it over.
    auto entry = std::unique_ptr<FontHandle>(new (std::nothrow) FontHandle(FontHandle::FromStyle(style)));
    if (!entry)
        return E_OUTOFMEMORY;
    Page* const loadingPage = LoadingPage();
    CriticalSectionLock hold(engineLock_);
    Resources().CountAcquisition();
    // Fonts acquired while a page loads are also passed that page's own table; otherwise the table
    // is null.
    FontTable* loading = loadingPage ? &drawing_->loadingFonts[loadingPage] : nullptr;
    // A new font gets its base font at the next device set-up.
    *font = InternResource(Fonts(), loading, std::move(entry));
    return S_OK;
}

void OsdEngine::RemakeFonts()
{
    CriticalSectionLock hold(engineLock_);
    FontTable& fonts = Fonts();
    for (size_t i = 0; i < fonts.Count(); ++i) {
        FontHandle* font = fonts.At(i);
        // The handle itself stays in the table, so pointers given out by AcquireFont remain good
        // and only the font behind them changes. The size offset is stored before CreateFont runs
        // on the same handle.
        font->Release();
        font->textSizeOffset = textSizeOffset_;
        font->baseFont = font->CreateFont(0);
    }
}

HRESULT OsdEngine::ReleaseTextTextures()
{
    CriticalSectionLock hold(engineLock_);
    // Only the textures go; the layers stay registered.
    for (TextLayer* layer : textLayers_)
        layer->ReleaseTextures();
    return S_OK;
}
