#pragma once
// The animation controller of a loaded ".x" hierarchy.
#include "platform/d3d/D3DX9Mesh.h"
#include "platform/d3d/XFileReader.h"

// A controller of the file's first animation set on the frames below the root
// that it names (an animation of a frame that is not there is dropped).
HRESULT CreateAnimationController(D3DXFRAME* root, const XFileContent& content, ID3DXAnimationController** controller);
