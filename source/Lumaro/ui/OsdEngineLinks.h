#pragma once
// What an engine is made with and what tests put in its place: the frame as the engine
// reaches it, the links fixed at construction, the values the frame hands at start, and
// the hooks.
#include "idl/HostCallbacks.h"
#include "idl/Lumaro.h"
#include "idl/LumaroSettings.h"
#include "idl/OSDScreenMode.h"
#include "platform/com/ComPtr.h"

#include <functional>
#include <string>
#include <vector>

class OsdEngine;
class Page;
struct ILumaroPage;
struct IControlSite;
struct IStream;
struct PageObjectEntry;
struct PlayerHostInterface;
struct ThemeSound;

// The frame as the engine reaches it: its redraw entry and its host window.
struct IOsdFrameLink {
    // Asks for a redraw (the tick's result code 1).
    virtual void Redraw() = 0;
    virtual HWND GetHostWindow() = 0;
    // Enables or disables the host window (a script's modal state).
    virtual void EnableHostWindow(BOOL enable) = 0;
    // Hides the mouse cursor (a command arrived).
    virtual void HideCursor() = 0;
    // Opens the frame's context menu (an unhandled right-button release).
    virtual void ShowContextMenu() = 0;
    // Plays dropped files: names each ended by a null character, the list by one more
    // (several files follow an empty folder name).
    virtual HRESULT PlayFiles(const wchar_t* names) = 0;
    // Starts the frame's screen saver (with its video when asked).
    virtual HRESULT StartScreenSaver(BOOL playVideo) = 0;
    // The host's callbacks (remote learning); null when the frame has none.
    virtual HostCallbacks* GetHostCallbacks() = 0;
    // The player's host face, whose display area and slideshow painting the software
    // frame uses; null when the frame has no player.
    virtual PlayerHostInterface* GetPlayerHost() = 0;

protected:
    ~IOsdFrameLink() = default;
};

// Makes the settings object of an engine (the frame provides it); null leaves the
// engine without one.
using SettingsObjectFactory = std::function<HRESULT(OsdEngine& engine, ILumaroSettings** settings)>;

// What the frame hands an engine at start. The folders end with "/". The frame and the
// display method are the engine's links, fixed when it is made: the render thread reads
// them while another thread starts the engine.
struct OsdEngineStartValues {
    ComPtr<ILumaroSettings> settings;
    // The library automation object, the script item "lumaro" (none for the start-up
    // screen's engine).
    ComPtr<ILumaro> application;
    std::wstring imageCachePath;
    // The skin root: themes, mods and language files.
    std::wstring programFolder;
    // Holds "Controls/", "Effects/" and "DataProviders/".
    std::wstring pluginFolder;
    LONG textSizeOffset = 0;
    LONG layoutSizes[4] = {};
    // Hundredths of a decibel (0 is full volume).
    LONG soundVolume = 0;
    bool debug = false;
    LONG transporterPlacement[3] = {};
    bool transporterHidden = false;
    // The main engine (not the start-up screen's).
    bool firstEngine = false;
};

struct OsdEngineLinks {
    IOsdFrameLink* frame = nullptr;
    // The player object of the frame, the script item "player".
    ComPtr<IUnknown> player;
    // The library automation object, the script item "lumaro".
    ComPtr<ILumaro> application;
    SettingsObjectFactory settingsFactory;
    // An OSDScreenMode.
    LONG displayMode = osmOverlay;
    // The debug flag of engine start: refuses the debug site.
    bool debug = false;
};

class ImageCache;
class MediaObject;
class MediaStore;

// What the cover-art writer is given for a picture dropped on a library item.
struct DroppedCoverRequest {
    std::wstring name;
    // Handed on only with hasArtists.
    std::vector<std::wstring> artists;
    bool hasArtists = false;
    // -1 stores the picture beside the item's own file.
    int kind = -1;
    bool asRes = false;
    IStream* picture = nullptr;
    std::wstring artFolder;
    MediaStore* store = nullptr;
    ImageCache* imageCache = nullptr;
};

// What tests put in place of the engine's own behaviour, all empty in the program: a
// page's script object, a slow page load (run on the loading thread before the page is
// read), the transitions' observer, control and site creation, the sound player and
// the cover-art writer.
struct OsdEngineHooks {
    std::function<HRESULT(Page& page, ILumaroPage** scriptPage)> createScriptPage;
    std::function<void(const std::wstring& pageName)> beforePageLoad;
    std::function<void(Page& page, LONG kind)> startTransition;
    // Control creation of the control extensions: stores the control and its site in
    // the entry.
    std::function<HRESULT(const std::wstring& typeName, const std::wstring& nameSpace, Page& page,
                          PageObjectEntry& entry)>
        createControl;
    // A new control site for an element of the page (its layout groups).
    std::function<HRESULT(Page& page, IControlSite** site)> createControlSite;
    // Replaces the engine's interface-sound player.
    std::function<HRESULT(ThemeSound& sound, bool force)> playSound;
    // The cover-art writer of dropped pictures; empty: the library's own.
    std::function<HRESULT(MediaObject& object, const DroppedCoverRequest& request)> setDroppedCover;
    // Replaces the pause in which the Xcard board lets go of the screen before another
    // program starts.
    std::function<void(DWORD milliseconds)> handOverPause;
};
