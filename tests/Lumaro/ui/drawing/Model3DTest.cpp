// The 3D model on the surfaceless platform: loading through the allocator, the
// animation, combined matrices and drawing; each case in a child process.
#include "Lumaro/ui/drawing/Model3D.h"

#include "platform/d3d/DeviceTestHelpers.h"
#include "support/ChildProcess.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

using namespace d3d_test;
namespace fs = std::filesystem;

// Corners run clockwise from the upper left: 0 (-1,1), 1 (1,1), 2 (1,-1), 3 (-1,-1). The faces
// 0,1,2 and 0,2,3 share the diagonal 0-2. The text is the start of a mesh body, so both models can
// put it straight after "Mesh {"; the adjacency and pixel checks depend on this corner and face
// order.
constexpr const char* kQuadVertices = "4; -1;1;0;, 1;1;0;, 1;-1;0;, -1;-1;0;;\n"
                                      "2; 3; 0,1,2;, 3; 0,2,3;;\n";

// A parent frame moved along z and a child whose quad has a textured material
// (upper right triangle) and a red one (lower left); the child turns 90 degrees
// about z in one second.
std::string AnimatedModel()
{
    // The key is of type 0, a rotation, with quaternions written w first: 0.70710678 is the cosine
    // and sine of 45 degrees, half the turn of 90. Its last time, 4800 ticks at 4800 per second,
    // makes the period one second. "0, 1" in the material list gives the first face the textured
    // material and the second the red one. The single normal points along -z, towards the light of
    // SetUpScene.
    return std::string("xof 0303txt 0032\nAnimTicksPerSecond { 4800; }\n"
                       "Frame Parent {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0.5,1;; }\n"
                       " Frame Child {\n  Mesh Quad {\n")
        + kQuadVertices
        + "   MeshNormals { 1; 0;0;-1;; 2; 3; 0,0,0;, 3; 0,0,0;; }\n"
          "   MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }\n"
          "   MeshMaterialList { 2; 2; 0, 1;;\n"
          "    Material { 1;1;1;1;; 10; 0;0;0;; 0;0;0;; TextureFilename { \"green.bmp\"; } }\n"
          "    Material { 1;0;0;1;; 10; 0;0;0;; 0;0;0;; }\n"
          "   }\n  }\n }\n}\n"
          "AnimationSet Spin { Animation { { Child }\n"
          " AnimationKey { 0; 2; 0; 4; 1,0,0,0;;, 4800; 4; 0.70710678,0,0,0.70710678;;; } } }\n";
}

// A quad without normals or materials, in a frame moved by (1, 2, 0).
std::string PlainModel()
{
    // The translation stands in the last row of the matrix, as Direct3D's row vectors need. The
    // header differs from the animated model's in version and float size, and there is no
    // animation set.
    return std::string("xof 0302txt 0064\nFrame Plain {\n FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, "
                       "1,2,0,1;; }\n Mesh {\n")
        + kQuadVertices + " }\n}\n";
}

// A 2 x 2 green picture as a 24-bit BMP.
std::string GreenBmp()
{
    // Writes a number with its lowest byte first, as BMP fields are stored: word(70, 4) gives the
    // bytes 46 00 00 00 in hexadecimal.
    const auto word = [](std::uint32_t value, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    // Two pixels in blue, green, red order take 6 bytes, and a BMP row is padded to a multiple of
    // four, hence 8. The explicit length 6 is needed because the literal begins with a zero byte
    // and would otherwise end there.
    const std::string row = std::string("\x00\xFF\x00\x00\xFF\x00", 6) + std::string(2, '\0');
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header; two rows of 8
    // bytes make the 16 added to the file size.
    return "BM" + word(54 + 16, 4) + word(0, 4) + word(54, 4) + word(40, 4) + word(2, 4) + word(2, 4) + word(1, 2)
        + word(24, 2) + word(0, 4) + word(16, 4) + word(2835, 4) + word(2835, 4) + word(0, 4) + word(0, 4) + row + row;
}

void Write(const fs::path& path, const std::string& text)
{
    // Binary mode keeps the picture's bytes unchanged. The stream is a temporary, so the file is
    // flushed and closed by the end of this statement, before a model is loaded from it.
    std::ofstream(path, std::ios::binary) << text;
}

bool NearMatrix(const D3DXMATRIX& a, const D3DXMATRIX& b)
{
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (std::fabs(a.m[r][c] - b.m[r][c]) > 1e-4f)
                return false;
        }
    }
    return true;
}

// Lit from in front (a point light on the axis), orthographic at half size.
void SetUpScene(IDirect3DDevice9* device)
{
    D3DXMATRIX view, projection;
    D3DXMatrixIdentity(&view);
    // Half scale puts the quad's -1..1 at -0.5..0.5, which on a 64 x 64 target is pixels 16 to 48
    // in both directions.
    D3DXMatrixScaling(&projection, 0.5f, 0.5f, 1.0f);
    device->SetTransform(D3DTS_VIEW, &view);
    device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 0};
    light.Position = {0, 0, -100};
    // The range must exceed the distance of 100, or the quad would get no light. With Attenuation0
    // at 1 and the other two factors zero, brightness does not fall off with distance.
    light.Range = 1000;
    light.Attenuation0 = 1;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
}

TEST(Model3DTest, AnimatedModelTurnsItsChildAndDrawsItsMaterials)
{
    // The child process also keeps the change of working directory below away from other tests.
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(64, 64, &test))
                      return Failed(10, "device");
                  const test_support::TemporaryFolder folder("lumaro-model");
                  const fs::path models = fs::path(folder.File("theme")) / "cursor";
                  fs::create_directories(models);
                  Write(models / "spin.x", AnimatedModel());
                  Write(models / "green.bmp", GreenBmp());
                  // A path relative to another working directory: the texture is still
                  // looked for beside the model.
                  if (chdir(folder.File("theme").c_str()) != 0)
                      return Failed(11, "chdir");
                  Model3D model;
                  if (model.Load(test.device.Get(), L"cursor/spin.x") != D3D_OK || !model.IsLoaded())
                      return Failed(12, "load");
                  const ModelFrame* parent = model.Root();
                  const auto* child = static_cast<const ModelFrame*>(parent->pFrameFirstChild);
                  const auto* container = static_cast<const ModelMeshContainer*>(child->pMeshContainer);
                  // Adjacency has three entries per face, one for each edge. In face 0 the edges
                  // 0-1 and 1-2 are open (0xFFFFFFFF) and 2-0 borders face 1; the first edge of
                  // face 1, 0-2, borders face 0. The null and count checks come first because the
                  // later ones index the arrays.
                  if (container == nullptr || container->NumMaterials != 2 || container->ppTextures[0] == nullptr
                      || container->ppTextures[1] != nullptr || container->pMaterials[0].pTextureFilename != nullptr
                      || container->pAdjacency == nullptr || container->pAdjacency[0] != 0xFFFFFFFF
                      || container->pAdjacency[2] != 1 || container->pAdjacency[3] != 0)
                      return Failed(13, "container");

                  model.Advance(0.5, nullptr);
                  D3DXMATRIX turn, expected;
                  D3DXMatrixRotationZ(&turn, static_cast<float>(M_PI / 4));
                  // The child has no matrix of its own in the file, so its local matrix is the
                  // turn alone. With row vectors the local matrix goes on the left and the
                  // parent's on the right.
                  D3DXMatrixMultiply(&expected, &turn, &parent->CombinedTransformationMatrix);
                  if (!NearMatrix(child->CombinedTransformationMatrix, expected))
                      return Failed(14, "45 degrees after half a second");
                  // Under a parent matrix, and looping after the key's second.
                  D3DXMATRIX moved;
                  D3DXMatrixTranslation(&moved, 3, 0, 0);
                  // Time adds up to 1.5 seconds, which loops to 0.5 in the one-second animation,
                  // so the same 45-degree turn is expected again.
                  model.Advance(1.0, &moved);
                  D3DXMatrixMultiply(&expected, &parent->TransformationMatrix, &moved);
                  D3DXMatrixMultiply(&expected, &turn, &expected);
                  if (!NearMatrix(child->CombinedTransformationMatrix, expected))
                      return Failed(15, "parent matrix and loop");

                  // Back to the unturned pose. The null parent also drops the shift by 3, which at
                  // half scale would put the quad outside the view.
                  model.ResetTime();
                  model.Advance(0, nullptr);
                  SetUpScene(test.device.Get());
                  model.Draw();
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(test.device.Get());
                  // Indices are row * 64 + column. Row 19, column 45 lies above the diagonal, in
                  // the green triangle; row 45, column 19 lies below it, in the red one; (2, 2) is
                  // outside the quad and keeps the clear colour exactly.
                  if (!Near(pixels[19 * 64 + 45], 0xFF00FF00, 3) || !Near(pixels[45 * 64 + 19], 0xFFFF0000, 3)
                      || !Near(pixels[2 * 64 + 2], 0xFF000000, 0))
                      return Failed(16, "drawn materials");

                  model.Unload();
                  return model.IsLoaded() || model.Root() != nullptr ? Failed(17, "unload") : 0;
              }),
              0);
}

TEST(Model3DTest, ModelWithoutNormalsMaterialsOrAnimationDrawsLitGrey)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(64, 64, &test))
                      return Failed(10, "device");
                  const test_support::TemporaryFolder folder("lumaro-model");
                  Write(folder.File("plain.x"), PlainModel());
                  const std::string path = folder.File("plain.x");
                  Model3D model;
                  if (model.Load(test.device.Get(), std::wstring(path.begin(), path.end()).c_str()) != D3D_OK)
                      return Failed(11, "load");
                  const ModelFrame* frame = model.Root();
                  const auto* container = static_cast<const ModelMeshContainer*>(frame->pMeshContainer);
                  // The file gives positions only, so the normals, the texture coordinate slot and
                  // the one grey material must come from loading.
                  if (container->MeshData.pMesh->GetFVF() != (D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1)
                      || container->NumMaterials != 1 || container->pMaterials[0].MatD3D.Diffuse.g != 0.5f)
                      return Failed(12, "normals and default material");
                  D3DXMATRIX parent, expected;
                  D3DXMatrixScaling(&parent, 2, 2, 2);
                  model.Advance(0.02, &parent);
                  // Scaling acts after the frame's move, so (1, 2, 0) becomes (2, 4, 0); the
                  // reverse order would leave it at (1, 2, 0).
                  D3DXMatrixMultiply(&expected, &frame->TransformationMatrix, &parent);
                  if (!NearMatrix(frame->CombinedTransformationMatrix, expected))
                      return Failed(13, "combined without animation");
                  // Drawn at the origin: the grey material lit head-on.
                  model.Advance(0, nullptr);
                  ModelFrame* root = model.Root();
                  // Left at (1, 2, 0), the quad would miss the centre pixel. The matrix is
                  // overwritten after Advance, which would compute it again, and before Draw,
                  // which uses it.
                  D3DXMatrixIdentity(&root->CombinedTransformationMatrix);
                  SetUpScene(test.device.Get());
                  model.Draw();
                  const std::vector<std::uint32_t> pixels = ReadBackBuffer(test.device.Get());
                  // Diffuse 0.5 under full light is 127.5 of 255, about 0x80.
                  if (!Near(pixels[32 * 64 + 32], 0xFF808080, 3))
                      return Failed(14, "grey");
                  return 0;
              }),
              0);
}

TEST(Model3DTest, RefusedFilesLoadNothing)
{
    EXPECT_EQ(RunChild([] {
                  TestDevice test;
                  if (!MakeTestDevice(16, 16, &test))
                      return Failed(10, "device");
                  const test_support::TemporaryFolder folder("lumaro-model");
                  const std::string model = AnimatedModel();
                  // Three kinds of refusal: a binary header, a text cut inside the mesh with both
                  // frames still open, and a face naming vertex 4 where the four vertices are 0 to
                  // 3.
                  const struct {
                      const char* name;
                      std::string text;
                  } cases[] = {
                      {"binary.x", "xof 0303bin 0032" + std::string(64, '\3')},
                      {"truncated.x", model.substr(0, model.size() / 2)},
                      {"index.x",
                       "xof 0303txt 0032 Frame { Mesh { 4; -1;1;0;, 1;1;0;, 1;-1;0;, -1;-1;0;; "
                       "1; 3; 0,1,4;; } }"},
                  };
                  for (const auto& c : cases) {
                      Write(folder.File(c.name), c.text);
                      const std::string path = folder.File(c.name);
                      Model3D loaded;
                      // The root must be null as well, so frames read before the error may not
                      // remain as a partial hierarchy.
                      if (loaded.Load(test.device.Get(), std::wstring(path.begin(), path.end()).c_str()) != E_FAIL
                          || loaded.Root() != nullptr)
                          return Failed(11, c.name);
                      // Drawing and advancing a model without hierarchy do nothing.
                      loaded.Advance(0.02, nullptr);
                      loaded.Draw();
                  }
                  return 0;
              }),
              0);
}

}
