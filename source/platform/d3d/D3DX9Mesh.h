#pragma once
// The D3DX 9 meshes, frame hierarchies and animation controllers read from ".x"
// files. Only the text format is read; a mesh keeps its vertices and faces in
// memory and draws them with DrawIndexedPrimitiveUP, one subset (the faces of
// one material) at a time.
#include "platform/d3d/D3DX9.h"

#include <string>

constexpr DWORD D3DXMESH_MANAGED = 0x220;

struct ID3DXMesh;

// A mesh: vertices of one flexible vertex format and triangles, each with the
// number of its subset (the attribute).
struct ID3DXBaseMesh : IUnknown {
    static constexpr GUID Iid = MakeGuid("7ED943DD-52E8-40B5-A8D8-76A4D0F8E9E6");

    virtual HRESULT DrawSubset(DWORD attribute) = 0;
    virtual DWORD GetNumFaces() = 0;
    virtual DWORD GetNumVertices() = 0;
    virtual DWORD GetFVF() = 0;
    virtual DWORD GetNumBytesPerVertex() = 0;
    virtual DWORD GetOptions() = 0;
    virtual HRESULT GetDevice(IDirect3DDevice9** device) = 0;
    // A copy in another vertex format: the components both formats have are
    // copied, the others are zero. Formats of position, normal, diffuse and
    // specular colours and texture coordinate sets of two floats only.
    virtual HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) = 0;
    // The mesh's own vertices, GetNumBytesPerVertex bytes each, to read and write
    // until the unlock.
    virtual HRESULT LockVertexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockVertexBuffer() = 0;
    // Three vertex indices per face (DWORDs).
    virtual HRESULT LockIndexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT UnlockIndexBuffer() = 0;
};

struct ID3DXMesh : ID3DXBaseMesh {
    static constexpr GUID Iid = MakeGuid("4020E5C2-1403-4929-883F-E2E849FAC195");
    using Base = ID3DXBaseMesh;
};

// Each vertex's normal becomes the normalised sum of the unit normals of the faces
// that use it (faces weighted equally). The mesh's format must have normals.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD* adjacency);

struct D3DXMATERIAL {
    D3DMATERIAL9 MatD3D;
    char* pTextureFilename;
};

struct D3DXEFFECTDEFAULT;
struct D3DXEFFECTINSTANCE {
    char* pEffectFilename;
    DWORD NumDefaults;
    D3DXEFFECTDEFAULT* pDefaults;
};

enum D3DXMESHDATATYPE : DWORD {
    D3DXMESHTYPE_MESH = 1,
    D3DXMESHTYPE_PMESH = 2,
    D3DXMESHTYPE_PATCHMESH = 3,
};

struct D3DXMESHDATA {
    D3DXMESHDATATYPE Type;
    ID3DXMesh* pMesh;
};

// Skinning is not read; the pointer is always null.
struct ID3DXSkinInfo : IUnknown {
    static constexpr GUID Iid = MakeGuid("11EAA540-F9A6-4D49-AE6A-E19221F70CC4");
};

struct D3DXMESHCONTAINER {
    char* Name;
    D3DXMESHDATA MeshData;
    D3DXMATERIAL* pMaterials;
    D3DXEFFECTINSTANCE* pEffects;
    DWORD NumMaterials;
    DWORD* pAdjacency;
    ID3DXSkinInfo* pSkinInfo;
    D3DXMESHCONTAINER* pNextMeshContainer;
};

struct D3DXFRAME {
    char* Name;
    D3DXMATRIX TransformationMatrix;
    D3DXMESHCONTAINER* pMeshContainer;
    D3DXFRAME* pFrameSibling;
    D3DXFRAME* pFrameFirstChild;
};

// The caller's allocator of frames and mesh containers: it makes records of its
// own (usually larger) and frees them again.
struct ID3DXAllocateHierarchy {
    virtual HRESULT CreateFrame(const char* name, D3DXFRAME** frame) = 0;
    virtual HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* meshData, const D3DXMATERIAL* materials,
                                        const D3DXEFFECTINSTANCE* effectInstances, DWORD numMaterials,
                                        const DWORD* adjacency, ID3DXSkinInfo* skinInfo,
                                        D3DXMESHCONTAINER** meshContainer) = 0;
    virtual HRESULT DestroyFrame(D3DXFRAME* frame) = 0;
    virtual HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* meshContainer) = 0;

protected:
    ~ID3DXAllocateHierarchy() = default;
};

// User data of the file is not read; the loader must be null.
struct ID3DXLoadUserData;

// Plays the file's first animation set on the frames it names, looping over its
// longest key time: rotations by spherical interpolation, scale and position
// linearly, matrix keys taken from the nearer key. Each animated frame's
// transformation becomes scale x rotation x translation (or the matrix key).
struct ID3DXAnimationController : IUnknown {
    static constexpr GUID Iid = MakeGuid("AC8948EC-F86D-43E2-96DE-31FC35F96D9E");

    // Back to time 0 (the frames keep their matrices until the next advance).
    virtual HRESULT ResetTime() = 0;
    // Moves the time on and sets the animated frames' matrices for it. The
    // callback handler is not supported (must be null).
    virtual HRESULT AdvanceTime(double seconds, void* callbackHandler) = 0;
};

// Loads the hierarchy of a text ".x" file: its top-level frames become the
// root and its siblings (a mesh outside any frame gets a frame of its own), each
// mesh a container through the allocator, with its adjacency (three per face:
// the face across each edge, 0xFFFFFFFF for none). The controller is null when
// the file has no animation set. E_FAIL for a binary or compressed file, a URL,
// or a file that breaks the format or its own counts; what was made is destroyed.
HRESULT D3DXLoadMeshHierarchyFromXW(const wchar_t* path, DWORD options, IDirect3DDevice9* device,
                                    ID3DXAllocateHierarchy* allocator, ID3DXLoadUserData* userDataLoader,
                                    D3DXFRAME** frameRoot, ID3DXAnimationController** animationController);

// Destroys the frame, its siblings and children and their mesh containers through
// the allocator.
HRESULT D3DXFrameDestroy(D3DXFRAME* frameRoot, ID3DXAllocateHierarchy* allocator);
