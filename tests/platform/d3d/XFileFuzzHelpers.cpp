/*
 * Reads the input as a ".x" model and, if the reader accepts it, walks every frame tree to check
 * the meshes' counts and indices. Refused input counts as a pass, so false always means an
 * accepted model broke a rule. FrameIsSound recurses through the children and stops at the first
 * bad mesh.
 */
#include "XFileFuzzHelpers.h"

#include "platform/d3d/XFileReader.h"

#include <string>

namespace fuzz_input {

namespace {

bool MeshIsSound(const XMesh& mesh)
{
    // Floats per vertex: 3 for the position, 3 for a normal and 2 for texture coordinates, so 8
    // with both.
    std::size_t stride = 3;
    if (mesh.fvf & D3DFVF_NORMAL)
        stride += 3;
    if (mesh.fvf & D3DFVF_TEX1)
        stride += 2;
    if (mesh.vertices.size() % stride != 0 || mesh.indices.size() % 3 != 0
        || mesh.attributes.size() != mesh.indices.size() / 3)
        return false;
    const std::size_t vertexCount = mesh.vertices.size() / stride;
    for (const DWORD index : mesh.indices) {
        if (index >= vertexCount)
            return false;
    }
    for (const DWORD attribute : mesh.attributes) {
        // Attribute 0 is allowed even when the mesh has no materials at all.
        if (attribute != 0 && attribute >= mesh.materials.size())
            return false;
    }
    return true;
}

bool FrameIsSound(const XFrame& frame)
{
    for (const XMesh& mesh : frame.meshes) {
        if (!MeshIsSound(mesh))
            return false;
    }
    for (const XFrame& child : frame.children) {
        if (!FrameIsSound(child))
            return false;
    }
    return true;
}

} // namespace

bool ReadXFile(std::span<const std::uint8_t> input)
{
    // A copy of exactly the input's size, so a read past it is caught.
    const std::string text(input.begin(), input.end());
    XFileContent content;
    // The two-argument ReadXFile is the reader's own, found through its XFileContent argument, and
    // not a recursive call.
    const bool read = text.starts_with("xof ") ? ReadXFile(text, &content) : ReadXFileText(text, &content);
    if (!read)
        return true;
    for (const XFrame& frame : content.frames) {
        if (!FrameIsSound(frame))
            return false;
    }
    return true;
}

} // namespace fuzz_input
