#pragma once
// A started engine of a display mode whose viewport is width x height pixels in a
// window, in isolated folders, linked to the player when one is given, for the
// drawing cases (each runs in a child process of its own: the engine's threads must
// not outlive a case in the test process) and the drawing benchmarks.
#include "Lumaro/ui/OsdEngine.h"
#include "platform/fs/IsolatedFolders.h"

#include <memory>

struct DrawingTestEngine {
    DrawingTestEngine(LONG mode, LONG width, LONG height, ComPtr<IUnknown> player = {});
    ~DrawingTestEngine();
    DrawingTestEngine(const DrawingTestEngine&) = delete;
    DrawingTestEngine& operator=(const DrawingTestEngine&) = delete;

    // Sets the engine's transforms (output pixels to the device's clip space) and the
    // device as a render does before it draws, and opens an entry of the draw list.
    void BeginLayers(IDirect3DDevice9* device);

    folder_test::IsolatedFolders folders;
    folder_test::TemporaryFolder root;
    std::unique_ptr<OsdEngine> engine;
    bool started = false;
    LONG width = 0;
    LONG height = 0;
};
