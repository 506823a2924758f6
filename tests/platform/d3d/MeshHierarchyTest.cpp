// ".x" hierarchies loaded through an allocator, meshes drawn lit on the surfaceless
// platform, each case in a child process.
#include "platform/d3d/D3DX9Mesh.h"

#include "DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace d3d_test;

// Keeps count of what it made and refuses the frame of the given number.
class CountingAllocator : public ID3DXAllocateHierarchy {
public:
    // Live frames: up by one when a frame is handed out and down by one when it is destroyed, so a
    // nonzero value after a teardown means a leak. The container count works the same way.
    int frames = 0;
    int containers = 0;
    // Zero-based number of the CreateFrame call to refuse. The default of -1 matches no call,
    // because the call count starts at 0 and rises.
    int refuseFrame = -1;
    // Counts calls, refused ones included, and does not go down on destruction, so zero proves
    // that no frame was ever asked for.
    int framesMade = 0;

    HRESULT CreateFrame(const char* name, D3DXFRAME** frame) override
    {
        // The comparison uses the count before the increment: with refuseFrame at 1, the first
        // call compares 0 and passes, the second compares 1 and is refused. A refusal leaves the
        // caller's pointer unwritten.
        if (framesMade++ == refuseFrame)
            return E_OUTOFMEMORY;
        // The empty braces zero the child, sibling and container pointers, so a frame that is
        // destroyed early carries no stray links.
        auto* made = new D3DXFRAME{};
        made->Name = Copy(name);
        *frame = made;
        ++frames;
        return S_OK;
    }

    HRESULT CreateMeshContainer(const char* name, const D3DXMESHDATA* data, const D3DXMATERIAL*,
                                const D3DXEFFECTINSTANCE*, DWORD, const DWORD*, ID3DXSkinInfo*,
                                D3DXMESHCONTAINER** container) override
    {
        auto* made = new D3DXMESHCONTAINER{};
        made->Name = Copy(name);
        // Of all that is offered, the container keeps just the name and the mesh; materials,
        // effects, adjacency and skin are dropped.
        made->MeshData = *data;
        // The copied struct holds a bare pointer, so the container takes its own reference here
        // and gives it back in DestroyMeshContainer.
        data->pMesh->AddRef();
        *container = made;
        ++containers;
        return S_OK;
    }

    HRESULT DestroyFrame(D3DXFRAME* frame) override
    {
        // Frees this frame alone. Walking to children, siblings and containers is the work of
        // D3DXFrameDestroy.
        delete[] frame->Name;
        delete frame;
        --frames;
        return S_OK;
    }

    HRESULT DestroyMeshContainer(D3DXMESHCONTAINER* container) override
    {
        // The reference is released first because the pointer to the mesh lives inside the
        // container deleted below.
        container->MeshData.pMesh->Release();
        delete[] container->Name;
        delete container;
        --containers;
        return S_OK;
    }

private:
    static char* Copy(const char* name)
    {
        // An unnamed object keeps a null name, which delete[] accepts on destruction.
        if (name == nullptr)
            return nullptr;
        char* copy = new char[std::strlen(name) + 1];
        std::strcpy(copy, name);
        return copy;
    }
};

// A unit sphere of 16 bands as ".x" text, with or without its normals; faces wind
// clockwise seen from outside.
std::string SphereText(bool withNormals)
{
    const int bands = 16;
    std::ostringstream points;
    std::ostringstream faces;
    int count = 0;
    // Both loops include the last band, giving 17 x 17 = 289 points. The column at j = 16 repeats
    // the positions of j = 0, and the 17 points of a pole row coincide.
    for (int i = 0; i <= bands; ++i) {
        const double theta = M_PI * i / bands;
        for (int j = 0; j <= bands; ++j) {
            const double phi = 2 * M_PI * j / bands;
            points << (count++ > 0 ? ",\n" : "") << std::sin(theta) * std::cos(phi) << ";" << std::cos(theta) << ";"
                   << std::sin(theta) * std::sin(phi) << ";";
        }
    }
    int faceCount = 0;
    for (int i = 0; i < bands; ++i) {
        for (int j = 0; j < bands; ++j) {
            // Corner indices of one grid cell, with b one row below a. For i = 1, j = 2 they are a
            // = 19 and b = 36, giving the triangles 19,20,36 and 20,37,36.
            const int a = i * (bands + 1) + j;
            const int b = a + bands + 1;
            faces << (faceCount > 0 ? ",\n" : "") << "3;" << a << "," << a + 1 << "," << b << ";,\n3;" << a + 1 << ","
                  << b + 1 << "," << b << ";";
            // Two triangles a cell make 16 x 16 x 2 = 512, including the ones at the poles that
            // collapse to no area.
            faceCount += 2;
        }
    }
    std::ostringstream text;
    text << "xof 0303txt 0064\nFrame Globe {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }\n"
         << " Mesh Ball {\n  " << count << ";\n"
         << points.str() << ";\n  " << faceCount << ";\n"
         << faces.str() << ";\n";
    // On a unit sphere about the origin a point is its own normal, so the same point and face
    // lists serve again.
    if (withNormals)
        text << "  MeshNormals {\n  " << count << ";\n"
             << points.str() << ";\n  " << faceCount << ";\n"
             << faces.str() << ";\n  }\n";
    text << " }\n}\n";
    return text.str();
}

std::wstring WriteFile(const test_support::TemporaryFolder& folder, const std::string& name, const std::string& text)
{
    const std::string path = folder.File(name);
    // The unnamed stream is destroyed at the end of this statement, which closes the file before a
    // loader opens it. The path is then widened character by character, which suits plain ASCII
    // names.
    std::ofstream(path, std::ios::binary) << text;
    return std::wstring(path.begin(), path.end());
}

// The sphere lit from the left of the eye, drawn through DrawSubset.
std::vector<std::uint32_t> DrawLitSphere(IDirect3DDevice9* device, ID3DXMesh* mesh)
{
    SetUpLitScene(device, D3DCULL_CCW);
    mesh->DrawSubset(0);
    return ReadBackBuffer(device);
}

TEST(MeshHierarchyTest, LitSphereOfTheFileAndOfComputedNormalsLookAlike)
{
    EXPECT_EQ(
        RunChild([] {
            TestDevice test;
            if (!MakeTestDevice(64, 64, &test, true))
                return Failed(10, "device");
            const test_support::TemporaryFolder folder("lumaro-mesh");
            CountingAllocator allocator;
            D3DXFRAME* root = nullptr;
            ComPtr<ID3DXAnimationController> controller;
            // The file holds no animation, so the controller has to stay null. The root is tested
            // before its container is read through it.
            if (D3DXLoadMeshHierarchyFromXW(WriteFile(folder, "lit.x", SphereText(true)).c_str(), D3DXMESH_MANAGED,
                                            test.device.Get(), &allocator, nullptr, &root, &controller)
                    != D3D_OK
                || root == nullptr || root->pMeshContainer == nullptr || controller)
                return Failed(11, "load with normals");
            // Borrowed from the container, which owns the reference, so the hierarchy has to
            // outlive the drawing.
            ID3DXMesh* lit = root->pMeshContainer->MeshData.pMesh;
            if (lit->GetFVF() != (D3DFVF_XYZ | D3DFVF_NORMAL) || lit->GetNumFaces() != 512
                || std::strcmp(root->Name, "Globe") != 0 || lit->GetOptions() != D3DXMESH_MANAGED)
                return Failed(12, "mesh of the file");
            const std::vector<std::uint32_t> fromFile = DrawLitSphere(test.device.Get(), lit);

            D3DXFRAME* bare = nullptr;
            if (D3DXLoadMeshHierarchyFromXW(WriteFile(folder, "bare.x", SphereText(false)).c_str(), 0,
                                            test.device.Get(), &allocator, nullptr, &bare, nullptr)
                != D3D_OK)
                return Failed(13, "load without normals");
            ID3DXMesh* plain = bare->pMeshContainer->MeshData.pMesh;
            ComPtr<ID3DXMesh> clone;
            // Normals cannot be computed into vertices that have no room for them, hence the
            // expected refusal. The clone adds that room: 12 bytes of position, 12 of normal and 8
            // of texture coordinates make 32.
            if (plain->GetFVF() != D3DFVF_XYZ || D3DXComputeNormals(plain, nullptr) != D3DERR_INVALIDCALL
                || plain->CloneMeshFVF(0, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, test.device.Get(), &clone) != D3D_OK
                || clone->GetNumBytesPerVertex() != 32 || clone->GetNumVertices() != plain->GetNumVertices()
                || D3DXComputeNormals(clone.Get(), nullptr) != D3D_OK)
                return Failed(14, "clone and compute");
            const std::vector<std::uint32_t> computed = DrawLitSphere(test.device.Get(), clone.Get());

            // The light stands to the left of the eye: the left side is bright, the right dark.
            int brightest = 0;
            // Scans the left half of the middle row, 32 of 64, in the green channel at bit 8.
            for (int x = 0; x < 32; ++x)
                brightest = std::max(brightest, Channel(computed[32 * 64 + x], 8));
            if (brightest < 230 || Channel(computed[32 * 64 + 45], 8) > 20)
                return Failed(15, "lit side");
            long difference = 0;
            for (size_t i = 0; i < fromFile.size(); ++i)
                difference += std::abs(Channel(fromFile[i], 8) - Channel(computed[i], 8));
            // Allows a mean difference of 3 per pixel: 64 x 64 = 4096 pixels give a limit of
            // 12288.
            if (difference > static_cast<long>(fromFile.size()) * 3)
                return Failed(16, "computed normals differ");
            D3DXFrameDestroy(root, &allocator);
            D3DXFrameDestroy(bare, &allocator);
            return allocator.frames == 0 && allocator.containers == 0 ? 0 : Failed(17, "frames left");
        }),
        0);
}

TEST(MeshHierarchyTest, RefusedFilesLeaveNothingBehind)
{
    EXPECT_EQ(
        RunChild([] {
            TestDevice test;
            if (!MakeTestDevice(16, 16, &test))
                return Failed(10, "device");
            const test_support::TemporaryFolder folder("lumaro-mesh");
            // A valid body without its header, so cases can put a good or bad header before it or
            // cut it short. The two nested frames give the allocator a second call to refuse.
            const std::string mesh = "Frame A { Frame B { Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; } } }";
            // The cut case keeps 40 characters, ending at "1;" inside the second vertex. The index
            // case names vertex 7 where three vertices allow 0 to 2.
            const struct {
                const char* what;
                std::wstring path;
            } cases[] = {
                {"broken binary", WriteFile(folder, "binary.x", "xof 0303bin 0032" + std::string(40, '\1'))},
                {"broken compressed", WriteFile(folder, "zip.x", "xof 0303tzip0032" + std::string(40, '\2'))},
                {"no header", WriteFile(folder, "plain.x", mesh)},
                {"other version", WriteFile(folder, "old.x", "xof 0201txt 0032" + mesh)},
                {"truncated", WriteFile(folder, "cut.x", "xof 0303txt 0032" + mesh.substr(0, 40))},
                {"face index past the vertices",
                 WriteFile(folder, "index.x", "xof 0302txt 0032 Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,7;; }")},
                {"no frame or mesh", WriteFile(folder, "empty.x", "xof 0303txt 0032 Header { 1; 0; 1; }")},
                {"missing file", L"/nonexistent/model.x"},
                {"URL", L"http://127.0.0.1/model.x"},
            };
            CountingAllocator allocator;
            for (const auto& c : cases) {
                // Starts from a non-null address that is not a frame, so the null check below
                // shows that the loader cleared the pointer itself.
                D3DXFRAME* root = reinterpret_cast<D3DXFRAME*>(&allocator);
                if (D3DXLoadMeshHierarchyFromXW(c.path.c_str(), 0, test.device.Get(), &allocator, nullptr, &root,
                                                nullptr)
                        != E_FAIL
                    || root != nullptr)
                    return Failed(11, c.what);
            }
            // Since refused calls count too, zero means these files were turned down before the
            // allocator was asked for a frame. It also leaves the numbering at 0 for the refusal
            // that follows.
            if (allocator.framesMade != 0)
                return Failed(12, "frames made for a refused file");

            // The allocator refuses the second frame: the first is destroyed again.
            allocator.refuseFrame = 1;
            D3DXFRAME* root = nullptr;
            // The allocator's own error code has to come through, not the E_FAIL of a bad file.
            if (D3DXLoadMeshHierarchyFromXW(WriteFile(folder, "ok.x", "xof 0303txt 0032" + mesh).c_str(), 0,
                                            test.device.Get(), &allocator, nullptr, &root, nullptr)
                    != E_OUTOFMEMORY
                || root != nullptr || allocator.frames != 0 || allocator.containers != 0)
                return Failed(14, "refused frame");
            return 0;
        }),
        0);
}

}
