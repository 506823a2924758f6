#pragma once
// The reader of text ".x" files: frames, meshes with their normals, texture
// coordinates and materials, and animation sets, as plain records. Template
// declarations and data objects of other templates are skipped. Files come from
// users, so every count is checked against what the file still holds before
// anything is allocated, every index against what it indexes, and nesting is
// bounded; a file that breaks a rule is refused whole.
#include "platform/d3d/D3D9Types.h"
#include "platform/d3dmath/D3DX9Math.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct XMaterial {
    D3DMATERIAL9 material{};
    // A bare file name (any folders of the file's name are dropped); empty for none.
    std::string textureFile;
};

// A mesh as triangles: polygons are split into fans, and a vertex whose corners
// take different normals is split into one vertex per normal.
struct XMesh {
    std::optional<std::string> name;
    // D3DFVF_XYZ, with D3DFVF_NORMAL and D3DFVF_TEX1 when the file gives them.
    DWORD fvf = 0;
    std::vector<float> vertices;
    // Three per triangle.
    std::vector<DWORD> indices;
    // The material of each triangle (all 0 without a material list).
    std::vector<DWORD> attributes;
    std::vector<XMaterial> materials;
};

struct XFrame {
    std::optional<std::string> name;
    D3DXMATRIX transform{};
    std::vector<XMesh> meshes;
    std::vector<XFrame> children;
};

enum class XKeyType { Rotation = 0, Scale = 1, Position = 2, Matrix = 4 };

struct XKey {
    DWORD time = 0;
    // Rotation: w, x, y, z; scale and position: x, y, z; matrix: 16 values.
    std::vector<float> values;
};

// The keys of one frame.
struct XAnimation {
    std::string frame;
    std::vector<XKey> rotation, scale, position, matrix;
};

struct XFileContent {
    std::vector<XFrame> frames;
    double ticksPerSecond = 4800;
    // The first animation set; empty when the file has none.
    std::vector<XAnimation> animations;
};

// What follows the 16-byte header of a text file. False when the text breaks the
// format or its own counts.
bool ReadXFileText(std::string_view text, XFileContent* content);

// A whole file: the header "xof " with version "0302" or "0303", the format ("txt ",
// "bin ", or compressed "tzip" and "bzip") and the float size ("0032" or "0064"), then
// its body. False for another header, or when the body breaks its format or the text
// form's rules; a binary or compressed body is read as the text form it stands for.
bool ReadXFile(std::string_view file, XFileContent* content);
