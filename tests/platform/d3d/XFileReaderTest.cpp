// The ".x" text reader on its own: what it makes of a model, and the files it
// refuses without allocating what their counts claim.
#include "platform/d3d/XFileReader.h"

#include "support/AllocationWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A frame with a child, a quad whose corners take two normals, texture
// coordinates, two materials (one by reference) and an animation of the child.
constexpr const char* kModel = R"(
template Frame {
 <3D82AB46-62DA-11cf-AB39-0020AF71E433>
 [...]
}
Header { 1; 0; 1; }
// a comment, and another
# one
Material Shiny { 0.0; 0.0; 1.0; 1.0;; 20.0; 1.0; 1.0; 1.0;; 0.0; 0.0; 0.0;; }
AnimTicksPerSecond { 100; }
Frame Root {
  FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 5,6,7,1;; }
  Frame Child {
    Mesh Quad {
      4; -1;1;0;, 1;1;0;, 1;-1;0;, -1;-1;0;;
      2; 4; 0,1,2,3;, 3; 0,2,3;;
      VertexDuplicationIndices { 4; 4; 0, 1, 2, 3; }
      MeshNormals { 2; 0;0;-1;, 0;0;1;; 2; 4; 0,0,0,0;, 3; 1,1,1;; }
      MeshTextureCoords { 4; 0;0;, 1;0;, 1;1;, 0;1;; }
      MeshMaterialList {
        2; 1; 1;;
        Material { 1.0; 0.0; 0.0; 1.0;; 5.0; 0.5; 0.5; 0.5;; 0.0; 0.0; 0.0;;
          TextureFilename { "..\\textures/wood.png"; }
        }
        { Shiny }
      }
    }
  }
}
AnimationSet Turn {
  Animation { { Child } AnimationKey { 0; 2; 0; 4; 1.0, 0.0, 0.0, 0.0;;, 100; 4; 0.7071, 0.0, 0.0, 0.7071;;; } }
}
AnimationSet Ignored { Animation { { Root } AnimationKey { 2; 1; 0; 3; 1.0, 2.0, 3.0;;; } } }
)";

TEST(XFileReaderTest, ReadsFramesMeshesMaterialsAndTheFirstAnimationSet)
{
    XFileContent content;
    ASSERT_TRUE(ReadXFileText(kModel, &content));
    ASSERT_EQ(content.frames.size(), 1u);
    const XFrame& root = content.frames[0];
    EXPECT_EQ(root.name, "Root");
    // The translation 5,6,7 is the last row of the matrix, as row vectors need it.
    EXPECT_EQ(root.transform.m[3][0], 5.0f);
    EXPECT_EQ(root.transform.m[3][2], 7.0f);
    ASSERT_EQ(root.children.size(), 1u);
    const XFrame& child = root.children[0];
    // Child has no FrameTransformMatrix, so it must get the identity.
    EXPECT_EQ(child.transform.m[0][0], 1.0f);
    ASSERT_EQ(child.meshes.size(), 1u);
    const XMesh& mesh = child.meshes[0];
    EXPECT_EQ(mesh.name, "Quad");
    EXPECT_EQ(mesh.fvf, D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
    // The quad is a fan of two triangles; the second face's corners take the other
    // normal, so its three positions are made again.
    EXPECT_EQ(mesh.indices, (std::vector<DWORD>{0, 1, 2, 0, 2, 3, 4, 5, 6}));
    // Four positions plus the three made again give seven vertices of eight floats: position at 0,
    // normal at 3, texture coordinates at 6. Float 5 of a vertex is thus its normal's z, -1 for
    // vertex 0 and 1 for vertex 4.
    ASSERT_EQ(mesh.vertices.size(), 7u * 8);
    EXPECT_EQ(mesh.vertices[5], -1.0f);
    EXPECT_EQ(mesh.vertices[4 * 8 + 5], 1.0f);
    EXPECT_EQ(mesh.vertices[2 * 8 + 6], 1.0f);
    EXPECT_EQ(mesh.vertices[2 * 8 + 7], 1.0f);
    // One face index in the list: the faces after it take its material.
    EXPECT_EQ(mesh.attributes, (std::vector<DWORD>{1, 1, 1}));
    // The list keeps its order: the inline material first, then the one reached through the
    // reference to Shiny, whose diffuse colour is blue.
    ASSERT_EQ(mesh.materials.size(), 2u);
    EXPECT_EQ(mesh.materials[0].material.Diffuse.r, 1.0f);
    EXPECT_EQ(mesh.materials[0].material.Power, 5.0f);
    // The folder part is dropped, whether it is separated by backslashes or by a slash.
    EXPECT_EQ(mesh.materials[0].textureFile, "wood.png");
    EXPECT_EQ(mesh.materials[1].material.Diffuse.b, 1.0f);
    EXPECT_EQ(mesh.materials[1].textureFile, "");

    EXPECT_EQ(content.ticksPerSecond, 100);
    // The second set animates Root, so reading it too would give a second entry here.
    ASSERT_EQ(content.animations.size(), 1u);
    EXPECT_EQ(content.animations[0].frame, "Child");
    // Key type 0 holds rotations of four values each, here at times 0 and 100.
    ASSERT_EQ(content.animations[0].rotation.size(), 2u);
    EXPECT_EQ(content.animations[0].rotation[1].time, 100u);
    EXPECT_TRUE(content.animations[0].position.empty());
}

TEST(XFileReaderTest, RefusesFilesThatBreakTheFormatOrTheirCounts)
{
    // Depth is tried in two ways: bare braces inside an object the reader does not know, and
    // frames within frames.
    const std::string deep = std::string(200, '{');
    std::string deepFrames;
    for (int i = 0; i < 100; ++i)
        deepFrames += "Frame {";
    // Most cases are a small valid model with one thing changed. Three vertices allow indices 0 to
    // 2, so a face with index 3 is refused; material index 1 is refused when the list has one
    // material. A position key, type 2, takes three values and not four, and key times may not
    // fall from 10 to 5. The number 1e99 is beyond a float's range of about 3.4e38. The huge
    // counts still fit in 32 unsigned bits, so they are valid as numbers and have to be refused as
    // counts.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"truncated mesh", "Frame { Mesh { 3; 0;0;0;, 1;0;0;, 0;1"},
        {"unclosed frame", "Frame A { FrameTransformMatrix { 1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; }"},
        {"huge vertex count", "Mesh { 4000000000; 0;0;0;; 1; 3; 0,0,0;; }"},
        {"huge face count", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 2000000000; 3; 0,1,2;; }"},
        {"huge corner count", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3000000000; 0,1,2;; }"},
        {"face index past the vertices", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,3;; }"},
        {"polygon of two corners", "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 2; 0,1;; }"},
        {"material index past the materials",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshMaterialList { 1; 1; 1;; "
         "Material { 1;1;1;1;; 1; 1;1;1;; 0;0;0;; } } }"},
        {"fewer materials than counted",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshMaterialList { 2; 1; 0;; "
         "Material { 1;1;1;1;; 1; 1;1;1;; 0;0;0;; } } }"},
        {"unknown material reference",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshMaterialList { 1; 1; 0;; { Missing } } }"},
        {"normal index past the normals",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshNormals { 1; 0;0;1;; 1; 3; 0,0,1;; } }"},
        {"normal faces unlike the mesh's",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshNormals { 1; 0;0;1;; 0;; } }"},
        {"texture coordinates of another count",
         "Mesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3; 0,1,2;; MeshTextureCoords { 2; 0;0;, 1;1;; } }"},
        {"unknown key type", "AnimationSet { Animation { { A } AnimationKey { 3; 1; 0; 3; 1,2,3;;; } } }"},
        {"key of the wrong size", "AnimationSet { Animation { { A } AnimationKey { 2; 1; 0; 4; 1,2,3,4;;; } } }"},
        {"keys out of order",
         "AnimationSet { Animation { { A } AnimationKey { 2; 2; 10; 3; 1,2,3;;, 5; 3; 1,2,3;;; } } }"},
        {"unterminated string", "Material { 1;1;1;1;; 1; 1;1;1;; 0;0;0;; TextureFilename { \"a.png; } }"},
        {"number out of range", "Frame { FrameTransformMatrix { 1e99,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1;; } }"},
        {"nesting too deep in an unknown object", "Unknown " + deep},
        {"frames nested too deep", deepFrames},
        {"stray closing brace", "}"},
    };
    // Declared after the case table and before the loop, so that it is alive for every read.
    test_support::AllocationWatch watch;
    for (const auto& c : cases) {
        // A new object for each case keeps what a refused file left behind out of the next read.
        XFileContent content;
        EXPECT_FALSE(ReadXFileText(c.text, &content)) << c.what;
    }
    if (test_support::AllocationWatch::Available()) {
        // The longest text here is 700 characters, so reading needs little memory, while room for
        // 4,000,000,000 vertices would be gigabytes. The bound therefore fails if space is
        // reserved from a count before the data is seen to be there.
        EXPECT_LT(watch.Largest(), 64u * 1024) << "a claimed count was allocated";
    }
}

}
