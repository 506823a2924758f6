/*
 * Holds a triangle mesh in memory and draws it, clones it into another vertex format and computes
 * its normals. CreateMeshObject is the way in: it checks the format, the array sizes and the index
 * range before an object exists, and CloneMeshFVF passes its result through the same checks. The
 * other methods rely on those checks and do not repeat them. Drawing hands the arrays to the
 * device on each call, so what is written through a lock shows in the next draw, and
 * D3DXComputeNormals uses those same locks.
 */
#include "platform/com/ComObject.h"
#include "platform/d3d/D3DXMeshObject.h"
#include "platform/d3d/PipelineState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A format with any bit outside these is refused, which rules out transformed positions, blend
// weights and texture coordinate sizes other than the default two floats. The 8 bytes per
// coordinate set in CloneMeshFVF depend on that.
constexpr DWORD kKnownFvfBits = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEXCOUNT_MASK;

// The layout of a format a mesh can hold: the device's, without other bits.
VertexLayout MeshLayoutOf(DWORD fvf)
{
    // Callers must test valid before they use the stride or an offset.
    return (fvf & ~kKnownFvfBits) == 0 ? LayoutOfFvf(fvf) : VertexLayout{};
}

// A negative offset means that the format lacks the component. Nothing is copied then, and the
// target keeps the bytes it had.
void CopyComponent(const std::uint8_t* from, int fromAt, std::uint8_t* to, int toAt, size_t size)
{
    if (fromAt >= 0 && toAt >= 0)
        std::memcpy(to + toAt, from + fromAt, size);
}

class D3DXMeshObject : public ComObject<ID3DXMesh> {
public:
    // Checks nothing itself; CreateMeshObject has to validate the arrays first.
    D3DXMeshObject(ComPtr<IDirect3DDevice9> device, DWORD options, DWORD fvf, std::vector<std::uint8_t> vertices,
                   std::vector<DWORD> indices, std::vector<DWORD> attributes)
            : device_(std::move(device)),
              options_(options),
              fvf_(fvf),
              layout_(MeshLayoutOf(fvf)),
              vertices_(std::move(vertices)),
              indices_(std::move(indices)),
              attributes_(std::move(attributes))
    {}

    // Collects the indices of the faces that carry the attribute and draws them in one call
    // against the whole vertex array. With attributes {0, 1, 0}, subset 0 takes indices 0 to 2 and
    // 6 to 8, two triangles. The mesh's FVF stays set on the device afterwards.
    HRESULT DrawSubset(DWORD attribute) override
    {
        std::vector<DWORD> subset;
        for (size_t face = 0; face < attributes_.size(); ++face) {
            if (attributes_[face] == attribute)
                subset.insert(subset.end(), indices_.begin() + face * 3, indices_.begin() + face * 3 + 3);
        }
        // An attribute that no face uses is a success, and the device is not touched.
        if (subset.empty())
            return D3D_OK;
        HRESULT result = device_->SetFVF(fvf_);
        if (FAILED(result))
            return result;
        return device_->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, GetNumVertices(),
                                               static_cast<UINT>(subset.size() / 3), subset.data(), D3DFMT_INDEX32,
                                               vertices_.data(), layout_.stride);
    }

    DWORD GetNumFaces() override { return static_cast<DWORD>(attributes_.size()); }
    // Divides evenly, since CreateMeshObject refuses a partial vertex: 96 bytes at a stride of 32
    // are 3 vertices.
    DWORD GetNumVertices() override { return static_cast<DWORD>(vertices_.size() / layout_.stride); }
    DWORD GetFVF() override { return fvf_; }
    DWORD GetNumBytesPerVertex() override { return layout_.stride; }
    DWORD GetOptions() override { return options_; }

    HRESULT GetDevice(IDirect3DDevice9** device) override
    {
        if (device == nullptr)
            return D3DERR_INVALIDCALL;
        return device_.CopyTo(device);
    }

    // Builds a new vertex array in the target format, one vertex at a time, and shares nothing
    // with this mesh: the indices and attributes are copied. The clone may belong to another
    // device.
    HRESULT CloneMeshFVF(DWORD options, DWORD fvf, IDirect3DDevice9* device, ID3DXMesh** clone) override
    {
        if (clone == nullptr || device == nullptr)
            return D3DERR_INVALIDCALL;
        *clone = nullptr;
        const VertexLayout target = MeshLayoutOf(fvf);
        if (!target.valid)
            return D3DERR_INVALIDCALL;
        const DWORD count = GetNumVertices();
        // Zero-filled, so a component that only the target format has comes out as zeros.
        std::vector<std::uint8_t> vertices(static_cast<size_t>(count) * target.stride, 0);
        for (DWORD i = 0; i < count; ++i) {
            const std::uint8_t* from = vertices_.data() + static_cast<size_t>(i) * layout_.stride;
            std::uint8_t* to = vertices.data() + static_cast<size_t>(i) * target.stride;
            // The position is three floats at the start of the vertex in both formats.
            std::memcpy(to, from, 12);
            CopyComponent(from, layout_.normalOffset, to, target.normalOffset, 12);
            CopyComponent(from, layout_.diffuseOffset, to, target.diffuseOffset, 4);
            CopyComponent(from, layout_.specularOffset, to, target.specularOffset, 4);
            // Only the sets that both formats have are copied: from two sets to one, 8 bytes.
            const int sets = std::min(layout_.texCoordCount, target.texCoordCount);
            CopyComponent(from, layout_.texCoordOffset, to, target.texCoordOffset, static_cast<size_t>(sets) * 8);
        }
        return CreateMeshObject(device, options, fvf, std::move(vertices), indices_, attributes_, clone);
    }

    // The locks ignore their flags and give out the arrays' own memory. No method resizes the
    // arrays, so the pointer holds as long as the mesh does, and unlocking has nothing to do.
    // Indices written here must stay below the vertex count.
    HRESULT LockVertexBuffer(DWORD, void** data) override { return Lock(vertices_.data(), data); }
    HRESULT UnlockVertexBuffer() override { return D3D_OK; }
    HRESULT LockIndexBuffer(DWORD, void** data) override { return Lock(indices_.data(), data); }
    HRESULT UnlockIndexBuffer() override { return D3D_OK; }

private:
    static HRESULT Lock(void* memory, void** data)
    {
        if (data == nullptr)
            return D3DERR_INVALIDCALL;
        *data = memory;
        return D3D_OK;
    }

    ComPtr<IDirect3DDevice9> device_;
    DWORD options_;
    DWORD fvf_;
    VertexLayout layout_;
    // Vertex count times layout_.stride bytes.
    std::vector<std::uint8_t> vertices_;
    // Three for each face, in face order.
    std::vector<DWORD> indices_;
    // One for each face; its size is the face count.
    std::vector<DWORD> attributes_;
};

D3DVECTOR Subtract(const float* a, const float* b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

}

// Takes the arrays by value and moves them into the mesh. The result is null on every failure once
// the out pointer itself is known to be good, and on success the caller owns the reference.
HRESULT CreateMeshObject(IDirect3DDevice9* device, DWORD options, DWORD fvf, std::vector<std::uint8_t> vertices,
                         std::vector<DWORD> indices, std::vector<DWORD> attributes, ID3DXMesh** mesh)
{
    if (mesh == nullptr)
        return D3DERR_INVALIDCALL;
    *mesh = nullptr;
    const VertexLayout layout = MeshLayoutOf(fvf);
    // The layout is tested before the division by its stride. Empty arrays pass and give a mesh
    // without faces.
    if (device == nullptr || !layout.valid || vertices.size() % layout.stride != 0
        || indices.size() != attributes.size() * 3)
        return D3DERR_INVALIDCALL;
    const size_t vertexCount = vertices.size() / layout.stride;
    // DrawSubset and D3DXComputeNormals use the indices to reach into the vertices without a
    // further check.
    for (DWORD index : indices) {
        if (index >= vertexCount)
            return D3DERR_INVALIDCALL;
    }
    ComPtr<D3DXMeshObject> object = MakeComObject<D3DXMeshObject>(
        ComPtr<IDirect3DDevice9>(device), options, fvf, std::move(vertices), std::move(indices), std::move(attributes));
    if (!object)
        return E_OUTOFMEMORY;
    *mesh = object.Detach();
    return D3D_OK;
}

// Gives each vertex the normalised sum of the unit normals of the faces around it; the adjacency
// argument is not used. A format without normals is refused.
HRESULT D3DXComputeNormals(ID3DXBaseMesh* mesh, const DWORD*)
{
    if (mesh == nullptr)
        return D3DERR_INVALIDCALL;
    const VertexLayout layout = MeshLayoutOf(mesh->GetFVF());
    if (!layout.valid || layout.normalOffset < 0)
        return D3DERR_INVALIDCALL;
    void* vertexData = nullptr;
    void* indexData = nullptr;
    if (FAILED(mesh->LockVertexBuffer(0, &vertexData)) || FAILED(mesh->LockIndexBuffer(0, &indexData)))
        return D3DERR_INVALIDCALL;
    auto* vertices = static_cast<std::uint8_t*>(vertexData);
    const auto* indices = static_cast<const DWORD*>(indexData);
    const DWORD vertexCount = mesh->GetNumVertices();
    std::vector<D3DVECTOR> sums(vertexCount, D3DVECTOR{0, 0, 0});
    const auto position = [&](DWORD i) {
        return reinterpret_cast<const float*>(vertices + static_cast<size_t>(i) * layout.stride);
    };
    for (DWORD face = 0; face < mesh->GetNumFaces(); ++face) {
        const DWORD* corners = indices + static_cast<size_t>(face) * 3;
        // Direct3D's front faces wind clockwise: (v1 - v0) x (v2 - v0) points out of them.
        const D3DVECTOR a = Subtract(position(corners[1]), position(corners[0]));
        const D3DVECTOR b = Subtract(position(corners[2]), position(corners[0]));
        // For v0 (0,0,0), v1 (0,1,0) and v2 (1,0,0) this is (0,0,-1), towards a viewer on the
        // negative z side.
        const D3DVECTOR cross{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        D3DVECTOR unit;
        // The cross product's length grows with the face's area, so normalising it here lets large
        // and small faces count alike.
        D3DXVec3Normalize(&unit, &cross);
        for (int i = 0; i < 3; ++i) {
            D3DVECTOR& sum = sums[corners[i]];
            sum = {sum.x + unit.x, sum.y + unit.y, sum.z + unit.z};
        }
    }
    // Faces with normals (0,0,-1) and (1,0,0) sum to (1,0,-1) at a shared vertex, which becomes
    // about (0.71,0,-0.71).
    for (DWORD i = 0; i < vertexCount; ++i) {
        D3DVECTOR normal;
        D3DXVec3Normalize(&normal, &sums[i]);
        std::memcpy(vertices + static_cast<size_t>(i) * layout.stride + layout.normalOffset, &normal, 12);
    }
    mesh->UnlockIndexBuffer();
    mesh->UnlockVertexBuffer();
    return D3D_OK;
}
