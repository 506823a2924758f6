// Loading a ".x" file's frames and meshes through the caller's allocator.
#include "platform/com/ComPtr.h"
#include "platform/d3d/D3DXMeshObject.h"
#include "platform/d3d/XFileAnimation.h"
#include "platform/d3d/XFileReader.h"
#include "platform/text/Utf.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <fstream>
#include <map>

namespace {

// Models are small; a larger file is refused before it is read, which also bounds
// what the reader makes of it.
constexpr std::streamoff kMaxFileSize = 16 * 1024 * 1024;

// Letter case in the path is ignored, but the prefixes must be given in lower case, because only
// the path's characters are folded.
bool IsUrl(std::wstring_view path)
{
    const auto startsWith = [&](std::wstring_view prefix) {
        if (path.size() < prefix.size())
            return false;
        for (size_t i = 0; i < prefix.size(); ++i) {
            if (static_cast<wchar_t>(std::towlower(static_cast<wint_t>(path[i]))) != prefix[i])
                return false;
        }
        return true;
    };
    return startsWith(L"http://") || startsWith(L"https://");
}

// The file's bytes, up to the limit; false when it cannot be read or is larger.
bool ReadModelFile(const wchar_t* path, std::string* bytes)
{
    // Opening at the end makes tellg return the size, so the limit is applied before any memory is
    // reserved for the contents.
    std::ifstream file(WideToUtf8(path), std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    // tellg returns -1 on failure, which must not reach the cast to size_t.
    if (size < 0 || size > kMaxFileSize)
        return false;
    bytes->resize(static_cast<size_t>(size));
    file.seekg(0);
    return static_cast<bool>(file.read(bytes->data(), size));
}

// Turns parsed frames and meshes into the allocator's records. The device and allocator are
// borrowed without taking a reference, so both must outlive the builder.
class HierarchyBuilder {
public:
    HierarchyBuilder(IDirect3DDevice9* device, DWORD options, ID3DXAllocateHierarchy* allocator)
            : device_(device),
              options_(options),
              allocator_(allocator)
    {}

    // The frames as siblings, each with its meshes and children; on failure what
    // was made is linked into *first for the caller to destroy.
    HRESULT Frames(const std::vector<XFrame>& frames, D3DXFRAME** first)
    {
        // Points at the slot that receives the next frame: first the caller's own, then the
        // pFrameSibling of the frame just made. This keeps the file's order without searching for
        // the end of the list.
        D3DXFRAME** link = first;
        for (const XFrame& source : frames) {
            D3DXFRAME* frame = nullptr;
            HRESULT result = allocator_->CreateFrame(source.name ? source.name->c_str() : nullptr, &frame);
            if (FAILED(result))
                return result;
            // An allocator may report success and still hand back nothing; this is treated as lack
            // of memory.
            if (frame == nullptr)
                return E_OUTOFMEMORY;
            // The links are cleared before the frame joins the tree, because D3DXFrameDestroy
            // follows them if a later step fails.
            frame->pFrameSibling = nullptr;
            frame->pFrameFirstChild = nullptr;
            frame->pMeshContainer = nullptr;
            *link = frame;
            link = &frame->pFrameSibling;
            frame->TransformationMatrix = source.transform;
            D3DXMESHCONTAINER** container = &frame->pMeshContainer;
            for (const XMesh& mesh : source.meshes) {
                result = Container(mesh, container);
                if (FAILED(result))
                    return result;
                // When the allocator succeeds without making a container, the slot stays the same
                // and the next mesh fills it, so the list has no gap.
                if (*container != nullptr)
                    container = &(*container)->pNextMeshContainer;
            }
            // Children hang from this frame's own slot, so even a half-built subtree can be
            // reached from the root. The recursion goes as deep as the frames are nested.
            result = Frames(source.children, &frame->pFrameFirstChild);
            if (FAILED(result))
                return result;
        }
        return D3D_OK;
    }

private:
    // Builds the mesh object and describes it to the allocator. The mesh reference, the material
    // array and the adjacency all end with this call, so an allocator that wants to keep them must
    // add a reference to the mesh and copy the rest.
    HRESULT Container(const XMesh& source, D3DXMESHCONTAINER** container)
    {
        std::vector<std::uint8_t> vertices(source.vertices.size() * sizeof(float));
        std::memcpy(vertices.data(), source.vertices.data(), vertices.size());
        ComPtr<ID3DXMesh> mesh;
        HRESULT result = CreateMeshObject(device_, options_, source.fvf, std::move(vertices), source.indices,
                                          source.attributes, &mesh);
        if (FAILED(result))
            return result;
        std::vector<D3DXMATERIAL> materials(source.materials.size());
        for (size_t i = 0; i < materials.size(); ++i) {
            materials[i].MatD3D = source.materials[i].material;
            const std::string& texture = source.materials[i].textureFile;
            // The cast only fits the record's non-const field; the text still belongs to the
            // parsed content and must not be written to. A material without a texture gets null,
            // not an empty name.
            materials[i].pTextureFilename = texture.empty() ? nullptr : const_cast<char*>(texture.c_str());
        }
        const std::vector<DWORD> adjacency = Adjacency(source.indices);
        const D3DXMESHDATA data{D3DXMESHTYPE_MESH, mesh.Get()};
        result = allocator_->CreateMeshContainer(
            source.name ? source.name->c_str() : nullptr, &data, materials.empty() ? nullptr : materials.data(),
            nullptr, static_cast<DWORD>(materials.size()), adjacency.data(), nullptr, container);
        // Ends the list here, as the allocator need not set the link; the next mesh's container is
        // attached to it later.
        if (SUCCEEDED(result) && *container != nullptr)
            (*container)->pNextMeshContainer = nullptr;
        return result;
    }

    // For each edge of each face, the other face that has it; 0xFFFFFFFF for none.
    static std::vector<DWORD> Adjacency(const std::vector<DWORD>& indices)
    {
        // Collects the faces on each edge first, then looks up each side's neighbour. Edges are
        // matched by vertex index, so faces that meet at equal positions through different
        // vertices do not count as neighbours.
        std::map<std::pair<DWORD, DWORD>, std::vector<DWORD>> faces;
        const size_t faceCount = indices.size() / 3;
        const auto edge = [&](size_t face, int side) {
            const DWORD a = indices[face * 3 + side];
            const DWORD b = indices[face * 3 + (side + 1) % 3];
            // The smaller index goes first because neighbouring faces usually run along their
            // common edge in opposite directions. Faces (0,1,2) and (2,1,3) both file that edge as
            // (1,2), so face 0 gets {none, 1, none} and face 1 gets {0, none, none}.
            return std::make_pair(std::min(a, b), std::max(a, b));
        };
        for (size_t face = 0; face < faceCount; ++face) {
            for (int side = 0; side < 3; ++side)
                faces[edge(face, side)].push_back(static_cast<DWORD>(face));
        }
        std::vector<DWORD> adjacency(indices.size(), 0xFFFFFFFF);
        for (size_t face = 0; face < faceCount; ++face) {
            for (int side = 0; side < 3; ++side) {
                for (DWORD other : faces[edge(face, side)]) {
                    // A face is in the list of its own edge and must be skipped. Lists are in
                    // ascending face order, so where three or more faces share an edge, the lowest
                    // other number is taken.
                    if (other != face) {
                        adjacency[face * 3 + side] = other;
                        break;
                    }
                }
            }
        }
        return adjacency;
    }

    IDirect3DDevice9* device_;
    DWORD options_;
    ID3DXAllocateHierarchy* allocator_;
};

}

HRESULT D3DXLoadMeshHierarchyFromXW(const wchar_t* path, DWORD options, IDirect3DDevice9* device,
                                    ID3DXAllocateHierarchy* allocator, ID3DXLoadUserData*, D3DXFRAME** frameRoot,
                                    ID3DXAnimationController** animationController)
{
    // Outputs are cleared ahead of the argument check, so they are null after every failure.
    if (frameRoot != nullptr)
        *frameRoot = nullptr;
    if (animationController != nullptr)
        *animationController = nullptr;
    if (path == nullptr || device == nullptr || allocator == nullptr || frameRoot == nullptr)
        return D3DERR_INVALIDCALL;
    std::string bytes;
    // A URL is turned down before the file system is asked for it.
    if (IsUrl(path) || !ReadModelFile(path, &bytes))
        return E_FAIL;
    XFileContent content;
    if (!ReadXFile(bytes, &content) || content.frames.empty())
        return E_FAIL;
    bytes.clear();

    D3DXFRAME* root = nullptr;
    HierarchyBuilder builder(device, options, allocator);
    HRESULT result = builder.Frames(content.frames, &root);
    ComPtr<ID3DXAnimationController> controller;
    // The controller is built from the finished tree, so this must follow Frames. It is skipped
    // when the caller wants none or the file has no animations, and neither case is an error.
    if (SUCCEEDED(result) && animationController != nullptr && !content.animations.empty())
        result = CreateAnimationController(root, content, &controller);
    // Frames links its partial work into root, so this one call covers a failure in either step. A
    // null root, when not even the first frame was made, is simply an empty list.
    if (FAILED(result)) {
        D3DXFrameDestroy(root, allocator);
        return result;
    }
    *frameRoot = root;
    // Passes the controller's reference to the caller, or null when none was made.
    if (animationController != nullptr)
        *animationController = controller.Detach();
    return D3D_OK;
}

// Walks siblings in a loop and children by recursion, so long sibling lists do not deepen the
// stack. A null frame is an empty list and succeeds.
HRESULT D3DXFrameDestroy(D3DXFRAME* frame, ID3DXAllocateHierarchy* allocator)
{
    if (allocator == nullptr)
        return D3DERR_INVALIDCALL;
    while (frame != nullptr) {
        // Read now, because the frame's memory may be gone once DestroyFrame returns; the next
        // container is fetched early for the same reason.
        D3DXFRAME* sibling = frame->pFrameSibling;
        D3DXFrameDestroy(frame->pFrameFirstChild, allocator);
        for (D3DXMESHCONTAINER* container = frame->pMeshContainer; container != nullptr;) {
            D3DXMESHCONTAINER* next = container->pNextMeshContainer;
            allocator->DestroyMeshContainer(container);
            container = next;
        }
        // The frame goes last, after its children and containers, as its links are needed to reach
        // them.
        allocator->DestroyFrame(frame);
        frame = sibling;
    }
    return D3D_OK;
}
