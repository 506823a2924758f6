// The binary and compressed forms of ".x" files read as the text form they stand for,
// and bodies that break either form refused. The test writes the other forms from a text
// model as an exporter would: names, strings, GUIDs and braces as tokens of their own,
// runs of integers and of floats as lists, and the compressed body in blocks of 32 KB
// whose streams reach back into the block before.
#include "platform/d3d/XFileLexer.h"
#include "platform/d3d/XFileReader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The 16-bit type matters: Put writes as many bytes as its argument has, so plain int constants
// would give four-byte tokens.
constexpr std::uint16_t kName = 1, kString = 2, kGuid = 5, kIntegers = 6, kFloats = 7, kOpen = 10, kClose = 11,
                        kSemicolon = 20;

// Copies the value's bytes as they lie in memory, so the argument's type fixes the field's width
// and callers cast to the exact size. Byte order is the host's.
template <class T>
void Put(std::string& out, T value)
{
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A 32-bit length stands before the characters and no terminator follows, so the text may hold any
// byte.
void PutText(std::string& out, std::uint16_t token, std::string_view text)
{
    Put(out, token);
    Put(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// A minus sign counts as a float mark because integer lists are written as unsigned 32-bit values:
// "100" is an integer, "0.7071" and "-1" are floats.
bool IsFloatText(std::string_view number)
{
    return number.find_first_of(".eE-") != std::string_view::npos;
}

// The text body's tokens in the binary form, floats of 4 or 8 bytes.
std::string BinaryOf(std::string_view text, bool doubles)
{
    std::string out;
    XFileLexer lexer(text);
    std::vector<std::string_view> run;
    bool floats = false;
    // Writes the pending numbers as one list: token, count, then values. An empty run writes
    // nothing, so no list of zero length comes out.
    const auto flush = [&] {
        if (run.empty())
            return;
        Put(out, floats ? kFloats : kIntegers);
        Put(out, static_cast<std::uint32_t>(run.size()));
        for (const std::string_view number : run) {
            const std::string value(number);
            if (!floats)
                Put(out, static_cast<std::uint32_t>(std::stoul(value)));
            else if (doubles)
                Put(out, std::stod(value));
            else
                Put(out, std::stof(value));
        }
        run.clear();
    };
    for (XToken token = lexer.Next(); token.kind != XTokenKind::End; token = lexer.Next()) {
        if (token.kind == XTokenKind::Number) {
            // One list holds one kind of number, so a change of kind ends the run. The matrix row
            // "1.0,0,0,0, 0,1.0" becomes a float list of one, an integer list of four and another
            // float list, which makes the reader take integers where floats are meant.
            if (!run.empty() && IsFloatText(token.text) != floats)
                flush();
            floats = IsFloatText(token.text);
            run.push_back(token.text);
            continue;
        }
        // The pending numbers must go out before this token, or they would land behind the brace
        // or name they precede.
        flush();
        switch (token.kind) {
        case XTokenKind::Name:
            PutText(out, kName, token.text);
            break;
        case XTokenKind::String:
            PutText(out, kString, token.text);
            Put(out, kSemicolon);
            break;
        case XTokenKind::Open:
            Put(out, kOpen);
            break;
        case XTokenKind::Close:
            Put(out, kClose);
            break;
        case XTokenKind::Guid: {
            std::string hex;
            for (const char c : token.text) {
                if (c != '-')
                    hex.push_back(c);
            }
            // The 32 digits become one 32-bit field, two 16-bit fields and eight single bytes. On
            // a little-endian host 3D82AB46 is stored as 46 AB 82 3D, while the last eight bytes
            // keep their order in the text.
            Put(out, kGuid);
            Put(out, static_cast<std::uint32_t>(std::stoul(hex.substr(0, 8), nullptr, 16)));
            Put(out, static_cast<std::uint16_t>(std::stoul(hex.substr(8, 4), nullptr, 16)));
            Put(out, static_cast<std::uint16_t>(std::stoul(hex.substr(12, 4), nullptr, 16)));
            for (size_t i = 16; i < 32; i += 2)
                Put(out, static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
            break;
        }
        default:
            ADD_FAILURE() << "token the writer cannot write";
        }
    }
    flush();
    return out;
}

// The body in blocks of at most 32 KB, each stream with the block before as dictionary.
std::string CompressedOf(std::string_view body)
{
    std::string out;
    // The total counts the 16 characters of the file header, such as "xof 0303tzip0032", which the
    // caller puts in front.
    Put(out, static_cast<std::uint32_t>(body.size() + 16));
    for (size_t at = 0; at < body.size(); at += 32768) {
        const std::string_view block = body.substr(at, 32768);
        z_stream z{};
        // Negative window bits give a raw deflate stream, without zlib's header and checksum.
        EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
        // Only the last block can be short, so the block before is a full 32768 bytes whenever
        // there is one. The dictionary has to be set before deflate runs, and a reader needs the
        // same bytes to unpack the stream.
        if (at > 0)
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(body.data() + at - 32768), 32768);
        // Room for the worst case lets a single deflate call finish the stream.
        std::string packed(deflateBound(&z, block.size()), '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
        z.avail_in = static_cast<uInt>(block.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);
        Put(out, static_cast<std::uint16_t>(block.size()));
        // The stored size includes the two signature bytes "CK".
        Put(out, static_cast<std::uint16_t>(packed.size() + 2));
        out += "CK" + packed;
    }
    return out;
}

// A frame with a child, a mesh with normals, texture coordinates and materials (one a
// reference, one with a texture), an animation, and a mesh large enough for three blocks.
std::string Model()
{
    std::string text = R"(template Frame { <3D82AB46-62DA-11cf-AB39-0020AF71E433> [...] }
Header { 1; 0; 1; }
Material Shiny { 0.0; 0.0; 1.0; 1.0;; 20.0; 1.0; 1.0; 1.0;; 0.0; 0.0; 0.0;; }
AnimTicksPerSecond { 100; }
Frame Root {
  FrameTransformMatrix { 1.0,0,0,0, 0,1.0,0,0, 0,0,1.0,0, 5.5,-6.25,7.0,1.0;; }
  Frame Child {
    Mesh Quad {
      4; -1.0;1.0;0.0;, 1.0;1.0;0.0;, 1.0;-1.0;0.0;, -1.0;-1.0;0.0;;
      2; 4; 0,1,2,3;, 3; 0,2,3;;
      MeshNormals { 2; 0.0;0.0;-1.0;, 0.0;0.0;1.0;; 2; 4; 0,0,0,0;, 3; 1,1,1;; }
      MeshTextureCoords { 4; 0.0;0.0;, 1.0;0.0;, 1.0;1.0;, 0.0;1.0;; }
      MeshMaterialList { 2; 1; 1;;
        Material { 1.0; 0.0; 0.0; 1.0;; 5.0; 0.5; 0.5; 0.5;; 0.0; 0.0; 0.0;; TextureFilename { "wood.png"; } }
        { Shiny } }
    }
  }
}
AnimationSet Turn {
  Animation { { Child } AnimationKey { 0; 2; 0; 4; 1.0, 0.0, 0.0, 0.0;;, 100; 4; 0.7071, 0.0, 0.0, 0.7071;;; } }
}
Frame Big { Mesh Grid { 4000;
)";
    // Vertex 100 comes out as "3.125;1.5;-0.25;,". The last one ends in a second semicolon, which
    // closes the list.
    for (int i = 0; i < 4000; ++i)
        text += std::to_string(i % 97) + ".125;" + std::to_string(i / 97) + ".5;-0.25;" + (i == 3999 ? ";" : ",");
    text += "\n1332;\n";
    // Face i takes vertices 3i to 3i+2, so the last uses 3993 to 3995, within the 4000. With
    // 4-byte floats the vertices fill 48,000 bytes and the faces 21,312, which carries the binary
    // body past 65,536 and into a third block.
    for (int i = 0; i < 1332; ++i)
        text += "3; " + std::to_string(3 * i) + "," + std::to_string(3 * i + 1) + "," + std::to_string(3 * i + 2)
            + (i == 1331 ? ";;" : ";,");
    return text + " } }\n";
}

// Walks both trees in step and recurses into the children. The sizes are asserted before anything
// is indexed; a failed assertion leaves only the current call. Transforms and materials are
// compared byte by byte, so no rounding difference is tolerated.
void ExpectSameFrames(const std::vector<XFrame>& a, const std::vector<XFrame>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t f = 0; f < a.size(); ++f) {
        EXPECT_EQ(a[f].name, b[f].name);
        EXPECT_EQ(std::memcmp(&a[f].transform, &b[f].transform, sizeof a[f].transform), 0) << *a[f].name;
        ASSERT_EQ(a[f].meshes.size(), b[f].meshes.size());
        for (size_t m = 0; m < a[f].meshes.size(); ++m) {
            const XMesh& x = a[f].meshes[m];
            const XMesh& y = b[f].meshes[m];
            EXPECT_EQ(x.name, y.name);
            EXPECT_EQ(x.fvf, y.fvf);
            EXPECT_EQ(x.vertices, y.vertices);
            EXPECT_EQ(x.indices, y.indices);
            EXPECT_EQ(x.attributes, y.attributes);
            ASSERT_EQ(x.materials.size(), y.materials.size());
            for (size_t i = 0; i < x.materials.size(); ++i) {
                EXPECT_EQ(x.materials[i].textureFile, y.materials[i].textureFile);
                EXPECT_EQ(std::memcmp(&x.materials[i].material, &y.materials[i].material, sizeof(D3DMATERIAL9)), 0);
            }
        }
        ExpectSameFrames(a[f].children, b[f].children);
    }
}

TEST(XFileFormsTest, BinaryAndCompressedFilesReadAsTheirText)
{
    const std::string text = Model();
    XFileContent expected;
    ASSERT_TRUE(ReadXFile("xof 0303txt 0032" + text, &expected));
    ASSERT_EQ(expected.frames.size(), 2u);
    ASSERT_EQ(expected.frames[1].meshes[0].indices.size(), 3u * 1332);
    const std::string binary = BinaryOf(text, false);
    const std::string binary64 = BinaryOf(text, true);
    ASSERT_GT(CompressedOf(text).size(), 0u);
    // Each header must match its body: "0064" goes with the 8-byte floats, and the "tzip" and
    // "bzip" bodies are the text and the 4-byte binary form packed in blocks.
    const struct {
        const char* form;
        std::string file;
    } forms[] = {
        {"binary", "xof 0303bin 0032" + binary},
        {"binary, 8-byte floats", "xof 0302bin 0064" + binary64},
        {"compressed text", "xof 0303tzip0032" + CompressedOf(text)},
        {"compressed binary", "xof 0303bzip0032" + CompressedOf(binary)},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.form);
        XFileContent content;
        ASSERT_TRUE(ReadXFile(f.file, &content));
        ExpectSameFrames(content.frames, expected.frames);
        EXPECT_EQ(content.ticksPerSecond, expected.ticksPerSecond);
        ASSERT_EQ(content.animations.size(), 1u);
        EXPECT_EQ(content.animations[0].frame, "Child");
        ASSERT_EQ(content.animations[0].rotation.size(), 2u);
        EXPECT_EQ(content.animations[0].rotation[1].values, expected.animations[0].rotation[1].values);
    }
}

TEST(XFileFormsTest, BodiesThatBreakTheirFormAreRefused)
{
    const std::string mesh = "Frame A { Mesh { 3; 0.0;0.0;0.0;, 1.0;0.0;0.0;, 0.0;1.0;0.0;; 1; 3; 0,1,2;; } }";
    const std::string binary = BinaryOf(mesh, false);
    std::string compressed = CompressedOf(mesh);
    // The mesh fits in one block, so the offsets are fixed: total size at 0, block size at 4,
    // packed size at 6, signature at 8.
    std::string badSignature = compressed;
    badSignature[8] = 'X';
    std::string shortOutput = compressed;
    // The block now claims one byte more than its stream unpacks to.
    shortOutput[4] = static_cast<char>(shortOutput[4] + 1);
    std::string withBrace = binary;
    // Swapping one character keeps the stored length right, so the token is still well formed and
    // only the brace inside the name is wrong.
    withBrace.replace(withBrace.find("Frame"), 1, "{");
    std::string quoted = BinaryOf("Material { 1.0;1.0;1.0;1.0;; 1.0; 1.0;1.0;1.0;; 0.0;0.0;0.0;; "
                                  "TextureFilename { \"wood.png\"; } }",
                                  false);
    quoted.replace(quoted.find("wood"), 1, "\"");
    // The binary mesh ends in two closing tokens of two bytes each, so cutting three bytes leaves
    // half a token. The list case keeps the first float token and its count, 2 + 4 bytes, and none
    // of the nine values. Literals with a zero byte are given their length of 2, since they would
    // otherwise end at the zero. The FF FF case overwrites the packed size at offset 6 with 65535.
    const struct {
        const char* what;
        std::string file;
    } cases[] = {
        {"binary cut inside a token", "xof 0303bin 0032" + binary.substr(0, binary.size() - 3)},
        {"binary list longer than the body", "xof 0303bin 0032" + binary.substr(0, binary.find("\x07\x00", 0, 2) + 6)},
        {"unknown binary token", "xof 0303bin 0032" + binary + std::string("\x63\x00", 2)},
        {"name with a brace", "xof 0303bin 0032" + withBrace},
        {"string with a quote", "xof 0303bin 0032" + quoted},
        {"text in a binary file", "xof 0303bin 0032" + mesh},
        {"block without its signature", "xof 0303tzip0032" + badSignature},
        {"block giving less than its size", "xof 0303tzip0032" + shortOutput},
        {"block cut short", "xof 0303tzip0032" + compressed.substr(0, compressed.size() - 4)},
        {"compressed size past the body",
         "xof 0303tzip0032" + compressed.substr(0, 6) + std::string("\xFF\xFF", 2) + compressed.substr(8)},
        {"unknown format", "xof 0303zip 0032" + mesh},
        {"unknown float size", "xof 0303txt 0016" + mesh},
    };
    for (const auto& c : cases) {
        XFileContent content;
        EXPECT_FALSE(ReadXFile(c.file, &content)) << c.what;
    }
}

} // namespace
