#pragma once
// The picture slideshow inside the player: the show order with shuffle and repeat, the
// timing of each picture, moves that wait for their picture to be decoded, quarter-turn
// rotations remembered in the library, and the painting of the current picture fading
// in over the previous one. Everything but decoding runs on the UI thread; pictures are
// decoded on the loader thread, and at most the previous, current and next pictures
// hold bitmaps. A running show without repeat ends (as a stop with notification) once
// its last picture has had its time. Events go out through the player's
// IPlayerEventSink. With the Direct3D display method the frame draws the layers as
// textured quads that Render lays out; otherwise the slideshow paints its bitmaps itself.
#include "Lumaro/player/PlayerEventSink.h"
#include "Lumaro/player/PlayerHostInterface.h"
#include "Lumaro/player/slideshow/PictureLoader.h"
#include "Lumaro/player/slideshow/SlideshowDrawing.h"
#include "Lumaro/player/slideshow/SlideshowPicture.h"
#include "platform/gfx/DeviceContext.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

struct IDispatch;

class Slideshow final : private IPictureLoaderOwner {
public:
    Slideshow();
    ~Slideshow();
    Slideshow(const Slideshow&) = delete;
    Slideshow& operator=(const Slideshow&) = delete;

    void StartThread(IPlayerEventSink* sink);
    // Stops without events, drops the list and ends the loader thread.
    void Shutdown();
    HRESULT Start(IDispatch* list, LONG startIndex, bool paused, bool shuffle, bool repeat);
    // With notify the pages hear "player.stopslideshow" and a background show ends.
    HRESULT Stop(bool notify);
    void Tick(DWORD elapsedMilliseconds);
    void Next();
    void Previous();
    void Pause();
    void Resume();
    void ShowAt(LONG itemIndex);
    void Rotate(bool clockwise);
    void SetShuffle(bool shuffle);
    bool GetShuffle() const;
    void SetRepeat(bool repeat);
    bool GetRepeat() const;

    bool IsActive() const;
    bool IsPaused() const;
    HRESULT GetCurrentItem(ISearchResultItem** item) const;
    // "3 / 12" for the third of twelve pictures; empty when none is current.
    std::wstring GetPositionText() const;
    LONG GetLoadingProgress() const;
    // The shown list in list order, as the player's item list.
    HRESULT GetPictureList(IDispatch** list) const;
    std::wstring GetCurrentPictureUrl() const;
    void SetOutputGeometry(LONG maxTextureWidth, LONG maxTextureHeight, LONG outputWidth, LONG outputHeight,
                           float pixelAspect);
    void ItemRemoved(LONG itemIndex);
    void ItemInserted(LONG itemIndex);

    // Paints the layers into the context's bitmap, clearing the output first; false
    // when no show runs.
    bool Paint(DeviceContext* context);
    // Paints without clearing into a width x height 32-bit buffer.
    bool PaintToBuffer(void* buffer, LONG width, LONG height);
    // One Direct3D frame: advances the fade, pan-zoom and rotation by 33 ms and lays out
    // the current and the previous picture as textures of the event sink's device. Sets
    // hasPicture to whether a show runs and leaves the rest untouched when none does.
    void Render(LONG width, LONG height, float pixelAspect, PlayerPictures* pictures);
    // The device was reset: both layers drop their textures; the next Render makes them
    // again.
    void ReleaseTextures();

    // For diagnostics: how many pictures hold a decoded bitmap now (at most three), the
    // current picture's rotation in degrees, whether the loader thread runs, and a wait
    // until the loader has worked through its queue.
    int BitmapsHeld() const;
    float CurrentRotation() const;
    bool LoaderRunning() const { return loader_.IsRunning(); }
    void WaitForLoads() { loader_.WaitUntilIdle(); }
    // For tests: the pan-zoom pattern (0..15) of every picture the order takes in from
    // now on, instead of a random one; -1 goes back to random patterns.
    void FixPattern(int pattern) { fixedPattern_ = pattern; }

private:
    struct OrderEntry {
        int itemIndex = 0;
        ComPtr<SlideshowPicture> picture;
    };
    struct MetadataEntry {
        ComPtr<SlideshowPicture> picture;
        ComPtr<ISearchResultItem> item;
    };

    void LoadPicture(const PictureRequest& request, std::mutex& lock) override;
    void PaintLayers(DeviceContext* context, bool clear);
    // Lays out one layer for Render, making its texture first when it has none; fails
    // only when the texture cannot be made for lack of memory.
    HRESULT LayOutLayer(IDirect3DDevice9* device, const OutputArea& area, float pixelAspect, SlideshowLayer& layer,
                        PlayerPictureQuad* quad);

    bool IsPicture(ISearchResultItem* item) const;
    bool ShowIndex(int position);
    void SetCurrent(int position);
    void QueueLoad(SlideshowPicture* picture, ISearchResultItem* item);
    void QueuePosition(int position);
    void BeginShow();
    bool MoveNext();
    bool MovePrevious();
    void Evict(int position, bool forward);
    void Forget(SlideshowPicture* picture);
    void ForgetAround(int position, bool reload);
    void DrainMetadata();
    // After a move outside the lock: the metadata reads, then the event when it moved,
    // then the failure event when the picture shown has no bitmap.
    void AfterMove(bool moved);
    // Fires the failure event once for a picture that BeginShow showed without a bitmap.
    void ReportUndecodedPicture();
    // The running show has passed its last picture: no repeat, and no picture after it.
    bool AtLastPicture() const;
    void Fire(const wchar_t* name);
    void Restore();
    bool DirectDrawing();
    int Wrap(int position) const;

    mutable std::recursive_mutex lock_;
    bool active_ = false;
    bool paused_ = false;
    std::vector<ComPtr<ISearchResultItem>> items_;
    IPlayerEventSink* sink_ = nullptr;
    SlideshowLayer current_;
    SlideshowLayer previous_;
    std::vector<OrderEntry> order_;
    int elapsed_ = 0;
    int pendingMove_ = 0;
    int pendingTarget_ = 0;
    PictureLoader loader_;
    std::vector<MetadataEntry> metadata_;
    int nextRequestKey_ = 1;
    std::atomic<LONG> maxTextureWidth_{0};
    std::atomic<LONG> maxTextureHeight_{0};
    std::atomic<LONG> outputWidth_{0};
    std::atomic<LONG> outputHeight_{0};
    std::atomic<float> pixelAspect_{1.0f};
    int fadeRemaining_ = 0;
    bool repeat_ = false;
    bool shuffle_ = false;
    bool draining_ = false;
    std::atomic<LONG> loadProgress_{-1};
    int fixedPattern_ = -1;
    // BeginShow showed a picture that could not be decoded; reported outside the lock.
    bool undecodedShown_ = false;
};
