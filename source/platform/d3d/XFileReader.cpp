/*
 * Reads a whole ".x" file into an XFileContent. ReadXFile checks the header, unpacks a compressed
 * body, turns a binary one into text, and passes the result to ReadXFileText, so one recursive
 * parser serves all four formats. In XFileParser, Parse handles the top level, and Children walks
 * the objects nested in another and calls back for each. The methods share one lexer and its
 * position: each starts just after its object's '{' and has to leave the lexer just after the
 * matching '}'. The first fault ends the reading, and the content may then be partly filled.
 */
#include "platform/d3d/XFileReader.h"

#include "platform/d3d/XFileBinary.h"
#include "platform/d3d/XFileCompression.h"
#include "platform/d3d/XFileLexer.h"

#include <cstdint>
#include <map>
#include <unordered_map>

namespace {

// Deeper nesting than any model needs; it bounds the reader's recursion.
constexpr int kMaxDepth = 64;

// One face as indices into the positions or, for the faces of the normals, into the normals.
struct Polygon {
    std::vector<DWORD> corners;
};

// A name of the file reduced to its last component, so that a texture is only
// ever looked for in the model's own folder.
std::string BareFileName(const std::string& name)
{
    // Both kinds of slash count: "..\maps\wood.bmp" becomes "wood.bmp". A name ending in a slash
    // gives an empty one.
    const size_t separator = name.find_last_of("/\\");
    std::string bare = separator == std::string::npos ? name : name.substr(separator + 1);
    return bare == "." || bare == ".." ? std::string() : bare;
}

// Serves for one pass over one text. The text must outlive the parser, since the lexer and its
// tokens only point into it.
class XFileParser {
public:
    explicit XFileParser(std::string_view text) : lexer_(text) {}

    bool Parse(XFileContent* content);

private:
    // The object's name (if any) and its '{', after its template name.
    bool OpenObject(std::optional<std::string>* name);
    // The rest of an object whose '{' was read, nested objects included.
    bool SkipRest(int depth);
    // Nested objects up to the object's '}': the handler takes the template's
    // name, the object's name and the depth, and returns false on a fault;
    // references ("{ name }") go to onReference.
    template <class Handler, class Reference>
    bool Children(int depth, Handler&& handler, Reference&& onReference);

    bool Frame(int depth, std::optional<std::string> name, XFrame* frame);
    bool Matrix(D3DXMATRIX* matrix);
    bool Mesh(int depth, std::optional<std::string> name, XMesh* mesh);
    bool Polygons(DWORD vertexCount, std::vector<Polygon>* polygons);
    bool Material(int depth, XMaterial* material);
    bool MaterialList(int depth, size_t faceCount, std::vector<DWORD>* faceMaterials,
                      std::vector<XMaterial>* materials);
    bool AnimationSet(int depth, std::vector<XAnimation>* animations);
    bool Animation(int depth, XAnimation* animation);
    bool AnimationKey(XAnimation* animation);

    XFileLexer lexer_;
    // Materials named at the top of the file, for references from material lists.
    std::map<std::string, XMaterial> namedMaterials_;
};

bool XFileParser::OpenObject(std::optional<std::string>* name)
{
    XToken token = lexer_.Next();
    if (token.kind == XTokenKind::Name) {
        *name = std::string(token.text);
        token = lexer_.Next();
    }
    if (token.kind != XTokenKind::Open)
        return false;
    // The GUID that may follow the brace, as in template declarations, is dropped, so readers of
    // an object start at its first value.
    if (lexer_.Peek().kind == XTokenKind::Guid)
        lexer_.Next();
    return true;
}

bool XFileParser::SkipRest(int depth)
{
    // Counts braces instead of recursing, so references and unknown objects are passed over alike.
    for (int open = 1; open > 0;) {
        const XToken token = lexer_.Next();
        if (token.kind == XTokenKind::End || token.kind == XTokenKind::Bad)
            return false;
        // Holds skipped objects to the same nesting limit as read ones: called with depth 1, 63
        // open braces pass and the 64th fails.
        if (token.kind == XTokenKind::Open && ++open + depth > kMaxDepth)
            return false;
        if (token.kind == XTokenKind::Close)
            --open;
    }
    return true;
}

template <class Handler, class Reference>
bool XFileParser::Children(int depth, Handler&& handler, Reference&& onReference)
{
    // The recursion through Frame, Mesh and the others passes through here with a growing depth,
    // so this one test bounds it.
    if (depth >= kMaxDepth)
        return false;
    for (;;) {
        const XToken token = lexer_.Next();
        // A handler must consume its own object's '}'. One left over would be taken here for the
        // end of the parent, and the parent's remaining objects would be read at the wrong level.
        if (token.kind == XTokenKind::Close)
            return true;
        if (token.kind == XTokenKind::Open) {
            const XToken name = lexer_.Next();
            // A reference is exactly one name between braces; anything else is a fault.
            if (name.kind != XTokenKind::Name || lexer_.Next().kind != XTokenKind::Close)
                return false;
            if (!onReference(std::string(name.text)))
                return false;
            continue;
        }
        if (token.kind != XTokenKind::Name)
            return false;
        std::optional<std::string> name;
        if (!OpenObject(&name) || !handler(token.text, std::move(name), depth + 1))
            return false;
    }
}

// Sixteen numbers, row by row; the closing brace is left to the caller.
bool XFileParser::Matrix(D3DXMATRIX* matrix)
{
    for (auto& row : matrix->m) {
        for (float& value : row) {
            if (!lexer_.ReadFloat(&value))
                return false;
        }
    }
    return true;
}

bool XFileParser::Frame(int depth, std::optional<std::string> name, XFrame* frame)
{
    frame->name = std::move(name);
    D3DXMatrixIdentity(&frame->transform);
    return Children(
        depth,
        [&](std::string_view type, std::optional<std::string> childName, int childDepth) {
            // The type names are compared exactly, upper and lower case included. If a frame holds
            // several matrices, the last one stays.
            if (type == "FrameTransformMatrix")
                return Matrix(&frame->transform) && lexer_.Next().kind == XTokenKind::Close;
            // The pointer to the new child stays valid during the call, because the nested Frame
            // adds only to the child's own lists and never to this one.
            if (type == "Frame")
                return Frame(childDepth, std::move(childName), &frame->children.emplace_back());
            if (type == "Mesh")
                return Mesh(childDepth, std::move(childName), &frame->meshes.emplace_back());
            return SkipRest(childDepth);
        },
        [](const std::string&) { return true; });
}

bool XFileParser::Polygons(DWORD vertexCount, std::vector<Polygon>* polygons)
{
    DWORD count = 0;
    // A face takes at least four numbers, its corner count and three corners, which bounds the
    // resize below by the length of the text.
    if (!lexer_.ReadCount(4, &count))
        return false;
    polygons->resize(count);
    for (Polygon& polygon : *polygons) {
        DWORD corners = 0;
        if (!lexer_.ReadCount(1, &corners) || corners < 3)
            return false;
        polygon.corners.resize(corners);
        for (DWORD& corner : polygon.corners) {
            // Mesh later uses the corners as indices without another check, so each is held below
            // the count here.
            if (!lexer_.ReadWord(&corner) || corner >= vertexCount)
                return false;
        }
    }
    return true;
}

// Reads the fixed values first, then the nested objects up to the closing brace.
bool XFileParser::Material(int depth, XMaterial* material)
{
    D3DMATERIAL9& m = material->material;
    // The order is that of the file: diffuse with alpha, power, specular and emissive without
    // alpha. Ambient and the two missing alphas are not in the file and keep what XMaterial starts
    // with.
    const bool values = lexer_.ReadFloat(&m.Diffuse.r) && lexer_.ReadFloat(&m.Diffuse.g)
        && lexer_.ReadFloat(&m.Diffuse.b) && lexer_.ReadFloat(&m.Diffuse.a) && lexer_.ReadFloat(&m.Power)
        && lexer_.ReadFloat(&m.Specular.r) && lexer_.ReadFloat(&m.Specular.g) && lexer_.ReadFloat(&m.Specular.b)
        && lexer_.ReadFloat(&m.Emissive.r) && lexer_.ReadFloat(&m.Emissive.g) && lexer_.ReadFloat(&m.Emissive.b);
    if (!values)
        return false;
    return Children(
        depth,
        [&](std::string_view type, std::optional<std::string>, int childDepth) {
            // Both spellings are accepted. Should several file names follow, the last one stays.
            if (type != "TextureFilename" && type != "TextureFileName")
                return SkipRest(childDepth);
            std::string file;
            if (!lexer_.ReadString(&file) || lexer_.Next().kind != XTokenKind::Close)
                return false;
            material->textureFile = BareFileName(file);
            return true;
        },
        [](const std::string&) { return true; });
}

// Fills one material index per face and the list those indices point into. Materials come inline
// or by reference, and both go through add, so their order in the file is their index.
bool XFileParser::MaterialList(int depth, size_t faceCount, std::vector<DWORD>* faceMaterials,
                               std::vector<XMaterial>* materials)
{
    DWORD materialCount = 0;
    DWORD indexCount = 0;
    // A list may name fewer faces than the mesh has but not more. Without materials no face could
    // have a valid index, so that passes only for a mesh without faces.
    if (!lexer_.ReadWord(&materialCount) || !lexer_.ReadCount(1, &indexCount) || indexCount > faceCount
        || (materialCount == 0 && faceCount > 0))
        return false;
    std::vector<DWORD> indices(indexCount);
    for (DWORD& index : indices) {
        if (!lexer_.ReadWord(&index) || index >= materialCount)
            return false;
    }
    // Faces the list does not reach take its last material.
    faceMaterials->assign(faceCount, indices.empty() ? 0 : indices.back());
    // With 5 faces and the indices 0 and 1 the result is 0, 1, 1, 1, 1. The check of indexCount
    // above keeps the copy inside the list.
    std::copy(indices.begin(), indices.end(), faceMaterials->begin());
    const auto add = [&](XMaterial material) {
        // Stops at the announced count, so that surplus materials fail at once instead of piling
        // up.
        if (materials->size() >= materialCount)
            return false;
        materials->push_back(std::move(material));
        return true;
    };
    const bool read = Children(
        depth,
        [&](std::string_view type, std::optional<std::string>, int childDepth) {
            if (type != "Material")
                return SkipRest(childDepth);
            XMaterial material;
            return Material(childDepth, &material) && add(std::move(material));
        },
        [&](const std::string& name) {
            // Only materials read earlier in the file are found; a reference to a later or unknown
            // one fails the file.
            const auto found = namedMaterials_.find(name);
            return found != namedMaterials_.end() && add(found->second);
        });
    // Fewer materials than announced fail too, since a face's index was checked only against the
    // announced count.
    return read && materials->size() == materialCount;
}

// Reads positions and faces, then the optional normals, texture coordinates and materials, and
// only at the end builds vertices and triangles, since the nested objects may come in any order.
bool XFileParser::Mesh(int depth, std::optional<std::string> name, XMesh* mesh)
{
    mesh->name = std::move(name);
    DWORD vertexCount = 0;
    if (!lexer_.ReadCount(3, &vertexCount))
        return false;
    std::vector<D3DVECTOR> positions(vertexCount);
    for (D3DVECTOR& position : positions) {
        if (!lexer_.ReadFloat(&position.x) || !lexer_.ReadFloat(&position.y) || !lexer_.ReadFloat(&position.z))
            return false;
    }
    std::vector<Polygon> faces;
    if (!Polygons(vertexCount, &faces))
        return false;
    std::vector<D3DVECTOR> normals;
    std::vector<Polygon> normalFaces;
    std::vector<float> coordinates;
    // Without a material list every face has material 0, while mesh->materials stays empty.
    std::vector<DWORD> faceMaterials(faces.size(), 0);
    bool hasNormals = false;
    bool hasCoordinates = false;
    const bool children = Children(
        depth,
        [&](std::string_view type, std::optional<std::string>, int childDepth) {
            if (type == "MeshNormals") {
                DWORD count = 0;
                // A second set of normals is a fault, as is a second set of texture coordinates
                // below.
                if (hasNormals || !lexer_.ReadCount(3, &count))
                    return false;
                normals.resize(count);
                for (D3DVECTOR& normal : normals) {
                    if (!lexer_.ReadFloat(&normal.x) || !lexer_.ReadFloat(&normal.y) || !lexer_.ReadFloat(&normal.z))
                        return false;
                }
                hasNormals = true;
                // The faces of the normals index the normals, so they are checked against their
                // count and not against vertexCount.
                return Polygons(count, &normalFaces) && lexer_.Next().kind == XTokenKind::Close;
            }
            if (type == "MeshTextureCoords") {
                DWORD count = 0;
                // Texture coordinates have no faces of their own: entry i belongs to position i,
                // so the counts must agree.
                if (hasCoordinates || !lexer_.ReadCount(2, &count) || count != vertexCount)
                    return false;
                coordinates.resize(static_cast<size_t>(count) * 2);
                for (float& value : coordinates) {
                    if (!lexer_.ReadFloat(&value))
                        return false;
                }
                hasCoordinates = true;
                return lexer_.Next().kind == XTokenKind::Close;
            }
            if (type == "MeshMaterialList") {
                // A further material list replaces the one before: the materials are cleared here
                // and MaterialList assigns all face indices anew.
                mesh->materials.clear();
                return MaterialList(childDepth, faces.size(), &faceMaterials, &mesh->materials);
            }
            return SkipRest(childDepth);
        },
        [](const std::string&) { return true; });
    if (!children)
        return false;
    // The normals' faces must match the mesh's corner for corner.
    if (hasNormals && normalFaces.size() != faces.size())
        return false;
    for (size_t f = 0; hasNormals && f < faces.size(); ++f) {
        if (normalFaces[f].corners.size() != faces[f].corners.size())
            return false;
    }

    // Tells which parts each vertex has. With everything present a vertex is 3 + 3 + 2 = 8 floats,
    // and vertexOf must append them in this order: position, normal, texture coordinates.
    mesh->fvf = D3DFVF_XYZ | (hasNormals ? D3DFVF_NORMAL : 0) | (hasCoordinates ? D3DFVF_TEX1 : 0);
    // One vertex per pair of position and normal that some corner uses.
    std::unordered_map<std::uint64_t, DWORD> made;
    const auto vertexOf = [&](DWORD position, DWORD normal) {
        // Position 2 with normal 5 gives 0x0000000200000005, so no two pairs share a key. Texture
        // coordinates need no place in it because they follow from the position.
        const std::uint64_t key = (static_cast<std::uint64_t>(position) << 32) | normal;
        // The size before the insertion is the new vertex's index, as vertices are appended in the
        // same order. For a known pair emplace changes nothing and gives back the index made
        // earlier.
        const auto [found, added] = made.emplace(key, static_cast<DWORD>(made.size()));
        if (added) {
            const D3DVECTOR& p = positions[position];
            mesh->vertices.insert(mesh->vertices.end(), {p.x, p.y, p.z});
            if (hasNormals) {
                const D3DVECTOR& n = normals[normal];
                mesh->vertices.insert(mesh->vertices.end(), {n.x, n.y, n.z});
            }
            if (hasCoordinates)
                mesh->vertices.insert(mesh->vertices.end(), {coordinates[position * 2], coordinates[position * 2 + 1]});
        }
        return found->second;
    };
    for (size_t f = 0; f < faces.size(); ++f) {
        const std::vector<DWORD>& corners = faces[f].corners;
        // Without normals every corner passes 0, so there is one vertex for each position in use.
        // Positions that no face uses get none.
        const auto corner = [&](size_t i) { return vertexOf(corners[i], hasNormals ? normalFaces[f].corners[i] : 0); };
        // Cuts a face into a fan around its first corner: corners 0 1 2 3 give the triangles 0 1 2
        // and 0 2 3. A face of n corners makes n - 2 triangles.
        for (size_t i = 2; i < corners.size(); ++i) {
            mesh->indices.insert(mesh->indices.end(), {corner(0), corner(i - 1), corner(i)});
            // One entry per triangle, not per face, so a face's material is repeated for each
            // triangle of its fan.
            mesh->attributes.push_back(faceMaterials[f]);
        }
    }
    return true;
}

// Reads the keys of one kind. A second object of the same kind in one animation overwrites the
// first.
bool XFileParser::AnimationKey(XAnimation* animation)
{
    DWORD type = 0;
    DWORD keyCount = 0;
    // Three numbers a key is a lower bound that holds for every kind, enough to keep the resize in
    // proportion to the text.
    if (!lexer_.ReadWord(&type) || !lexer_.ReadCount(3, &keyCount))
        return false;
    std::vector<XKey>* keys = nullptr;
    DWORD valueCount = 0;
    switch (static_cast<XKeyType>(type)) {
    case XKeyType::Rotation:
        keys = &animation->rotation;
        valueCount = 4;
        break;
    case XKeyType::Scale:
        keys = &animation->scale;
        valueCount = 3;
        break;
    case XKeyType::Position:
        keys = &animation->position;
        valueCount = 3;
        break;
    case XKeyType::Matrix:
        keys = &animation->matrix;
        valueCount = 16;
        break;
    default:
        return false;
    }
    keys->resize(keyCount);
    for (XKey& key : *keys) {
        DWORD count = 0;
        // The controller reads a fixed number of values from each key without checking, so a key
        // of any other length must not get through.
        if (!lexer_.ReadWord(&key.time) || !lexer_.ReadWord(&count) || count != valueCount)
            return false;
        key.values.resize(count);
        for (float& value : key.values) {
            if (!lexer_.ReadFloat(&value))
                return false;
        }
    }
    for (size_t i = 1; i < keys->size(); ++i) {
        // The controller finds its keys by binary search and takes the last one as the latest,
        // which needs ascending times. Equal times are allowed.
        if ((*keys)[i].time < (*keys)[i - 1].time)
            return false;
    }
    return lexer_.Next().kind == XTokenKind::Close;
}

bool XFileParser::Animation(int depth, XAnimation* animation)
{
    return Children(
        depth,
        [&](std::string_view type, std::optional<std::string>, int childDepth) {
            if (type == "AnimationKey")
                return AnimationKey(animation);
            return SkipRest(childDepth);
        },
        [&](const std::string& name) {
            // The reference names the frame to move. It is not looked up here, so the frame may
            // come later in the file; with several references the last one counts.
            animation->frame = name;
            return true;
        });
}

bool XFileParser::AnimationSet(int depth, std::vector<XAnimation>* animations)
{
    return Children(
        depth,
        [&](std::string_view type, std::optional<std::string>, int childDepth) {
            if (type == "Animation")
                return Animation(childDepth, &animations->emplace_back());
            return SkipRest(childDepth);
        },
        [](const std::string&) { return true; });
}

// Reads top-level objects until the text ends, so an empty text is a valid file without content.
bool XFileParser::Parse(XFileContent* content)
{
    bool hasAnimationSet = false;
    for (;;) {
        const XToken token = lexer_.Next();
        if (token.kind == XTokenKind::End)
            return true;
        if (token.kind != XTokenKind::Name)
            return false;
        std::optional<std::string> name;
        if (token.text == "template") {
            // Template declarations describe layouts this reader has built in, so their bodies are
            // only passed over.
            if (!OpenObject(&name) || !SkipRest(1))
                return false;
            continue;
        }
        if (!OpenObject(&name))
            return false;
        bool read = false;
        if (token.text == "Frame") {
            // The new frame's address stays valid during the call, because nested frames go into
            // its own children and not into content->frames.
            read = Frame(1, std::move(name), &content->frames.emplace_back());
        } else if (token.text == "Mesh") {
            // A mesh outside every frame gets a frame of its own.
            XFrame& frame = content->frames.emplace_back();
            D3DXMatrixIdentity(&frame.transform);
            read = Mesh(1, std::move(name), &frame.meshes.emplace_back());
        } else if (token.text == "Material") {
            XMaterial material;
            read = Material(1, &material);
            // A top-level material serves only as a target for references, so one without a name
            // is read for its syntax and dropped. A repeated name replaces the earlier material
            // for the references that follow.
            if (name)
                namedMaterials_[*name] = std::move(material);
        } else if (token.text == "AnimTicksPerSecond") {
            DWORD ticks = 0;
            // A rate of 0 would hold the animation at tick 0 for ever.
            read = lexer_.ReadWord(&ticks) && ticks > 0 && lexer_.Next().kind == XTokenKind::Close;
            content->ticksPerSecond = ticks;
        } else if (token.text == "AnimationSet") {
            std::vector<XAnimation> animations;
            read = AnimationSet(1, &animations);
            // Only the first set is kept, but later ones are still parsed, and a fault in them
            // fails the file.
            if (!hasAnimationSet)
                content->animations = std::move(animations);
            hasAnimationSet = true;
        } else {
            read = SkipRest(1);
        }
        if (!read)
            return false;
    }
}

}

bool ReadXFileText(std::string_view text, XFileContent* content)
{
    *content = XFileContent{};
    // The content keeps its own copies of names and values, so the text may go once this returns.
    XFileParser parser(text);
    return parser.Parse(content);
}

bool ReadXFile(std::string_view file, XFileContent* content)
{
    constexpr size_t kHeaderSize = 16;
    // The header is four fields of four characters: magic, version, format and float size, as in
    // "xof 0303txt 0032".
    if (file.size() < kHeaderSize || file.substr(0, 4) != "xof "
        || (file.substr(4, 4) != "0302" && file.substr(4, 4) != "0303")
        || (file.substr(12, 4) != "0032" && file.substr(12, 4) != "0064"))
        return false;
    const std::string_view format = file.substr(8, 4);
    // Matters only for binary bodies; in text a number looks the same for either size.
    const bool doubles = file.substr(12, 4) == "0064";
    std::string_view body = file.substr(kHeaderSize);
    std::string inflated;
    if (format == "tzip" || format == "bzip") {
        // The limit is 64 MiB / 4 = 16 MiB, for compressed text as well as for compressed binary.
        if (!InflateXFileBody(body, kMaxXFileText / 4, &inflated))
            return false;
        // From here body points into inflated, which therefore has to live until the parsing is
        // done.
        body = inflated;
    } else if (format != "txt " && format != "bin ") {
        return false;
    }
    if (format == "txt " || format == "tzip")
        return ReadXFileText(body, content);
    std::string text;
    return XFileBinaryToText(body, doubles, &text) && ReadXFileText(text, content);
}
