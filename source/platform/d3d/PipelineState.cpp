/*
 * Writes the GLSL ES programs that stand in for Direct3D's fixed-function pipeline, as text chosen
 * by a PipelineState. The vertex format is first turned into a layout, which decides the inputs
 * the vertex program declares and whether it can light. The vertex program hands two colours and a
 * coordinate per stage to the fragment program, which runs either the texture stages or the
 * statements of a pixel shader. Choices such as light types and stage operations are fixed in the
 * text, while matrices, colours and light values are uniforms, so a change to a choice needs a new
 * program.
 */
#include "platform/d3d/PipelineState.h"

#include <algorithm>

namespace {

// Lighting needs a normal: a format without one takes its vertex colours as they are, even with
// lighting on.
bool Lit(const PipelineState& state)
{
    return state.lighting && LayoutOfFvf(state.fvf).normalOffset >= 0;
}

// A material colour from its source: the material, or the vertex's diffuse or
// specular colour when colour vertex is on and the vertex has it.
std::string MaterialColour(const PipelineState& state, DWORD source, const std::string& material)
{
    const VertexLayout layout = LayoutOfFvf(state.fvf);
    // A D3DCOLOR lies in memory as blue, green, red, alpha, so the zyxw swizzle puts red first
    // again.
    if (state.colourVertex && source == D3DMCS_COLOR1 && layout.diffuseOffset >= 0)
        return "aDiffuse.zyxw";
    if (state.colourVertex && source == D3DMCS_COLOR2 && layout.specularOffset >= 0)
        return "aSpecular.zyxw";
    return material;
}

std::string Argument(DWORD argument, int stage)
{
    // The low four bits name the source. D3DTA_CURRENT falls to the default: the result of the
    // stage before, which for stage 0 is the vertex's diffuse colour.
    switch (argument & 0xF) {
    case D3DTA_DIFFUSE:
        return "vDiffuse";
    case D3DTA_TEXTURE:
        return "texel" + std::to_string(stage);
    case D3DTA_TFACTOR:
        return "uTextureFactor";
    case D3DTA_SPECULAR:
        return "vSpecular";
    default:
        return "current";
    }
}

// Builds the expression for one operation from two operand texts, used for colour with ".rgb"
// operands and for alpha with ".a" operands. Stage 0 of the default state gives "(texel0.rgb *
// current.rgb)" for colour and "texel0.a" for alpha. D3DTOP_SELECTARG1 falls to the default.
std::string Operation(DWORD op, const std::string& a1, const std::string& a2)
{
    switch (op) {
    case D3DTOP_SELECTARG2:
        return a2;
    case D3DTOP_MODULATE:
        return "(" + a1 + " * " + a2 + ")";
    case D3DTOP_ADD:
        return "(" + a1 + " + " + a2 + ")";
    case D3DTOP_BLENDDIFFUSEALPHA:
        // GLSL's mix weighs its second operand by the third, so the arguments are swapped: a
        // diffuse alpha of 0.25 takes a quarter of a1 and three quarters of a2.
        return "mix(" + a2 + ", " + a1 + ", vDiffuse.a)";
    default:
        return a1;
    }
}

// The texel of stage `stage` at a coordinate. A planar picture's chroma is filtered as
// its luma, then converted: the same as filtering the converted colours, since the
// conversion is linear.
std::string SampleFunction(int stage, PlanarSampling planar)
{
    // Each '#' is a place for the stage number, so stage 2 gets Sample2, uSampler2 and uChromaA2.
    // The text must hold no other '#', which is why the version line is written elsewhere.
    std::string text = planar == PlanarSampling::Colour
        ? "vec4 Sample#(vec2 at) { return texture(uSampler#, at); }\n"
        : std::string("uniform sampler2D uChromaA#, uChromaB#;\n"
                      "uniform vec2 uChromaScale#;\n"
                      "uniform vec3 uYuvRed#, uYuvGreen#, uYuvBlue#, uYuvOffset#;\n"
                      "vec4 Sample#(vec2 at) {\n"
                      "  vec2 c = at * uChromaScale#;\n"
                      "  vec3 yuv = vec3(texture(uSampler#, at).r, ")
            + (planar == PlanarSampling::Interleaved ? "texture(uChromaA#, c).rg"
                                                     : "vec2(texture(uChromaA#, c).r, texture(uChromaB#, c).r)")
            + ") - uYuvOffset#;\n"
              "  vec3 rgb = vec3(dot(uYuvRed#, yuv), dot(uYuvGreen#, yuv), dot(uYuvBlue#, yuv));\n"
              "  return vec4(clamp(rgb, 0.0, 1.0), 1.0);\n"
              "}\n";
    // The stage's number in every name; there are fewer than ten stages.
    std::replace(text.begin(), text.end(), '#', static_cast<char>('0' + stage));
    return text;
}

}

PipelineState DefaultPipelineState()
{
    PipelineState state;
    state.stages[0].colourOp = D3DTOP_MODULATE;
    state.stages[0].alphaOp = D3DTOP_SELECTARG1;
    // Each stage reads the coordinate set of its own number, where a plain PipelineState would
    // have them all read set 0.
    for (int i = 0; i < kTextureStages; ++i)
        state.stages[i].texCoordIndex = static_cast<DWORD>(i);
    for (D3DLIGHT9& light : state.lights) {
        light = {};
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
        light.Direction = {0.0f, 0.0f, 1.0f};
    }
    return state;
}

// Walks the fields in the fixed order of a flexible vertex format, adding up their sizes.
// Position, normal, diffuse and one coordinate set give a normal at 12, diffuse at 24, coordinates
// at 28 and a stride of 36. Callers must look at valid first, since a refused format can come back
// partly filled.
VertexLayout LayoutOfFvf(DWORD fvf)
{
    VertexLayout layout;
    // Only an untransformed position of three floats is accepted; a transformed one,
    // D3DFVF_XYZRHW, leaves the layout invalid.
    if ((fvf & 0xE) != D3DFVF_XYZ)
        return layout;
    int offset = 12;
    if (fvf & D3DFVF_NORMAL) {
        layout.normalOffset = offset;
        offset += 12;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        layout.diffuseOffset = offset;
        offset += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        layout.specularOffset = offset;
        offset += 4;
    }
    layout.texCoordCount = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    // The count field can hold up to 15, but Direct3D has eight coordinate sets at most.
    if (layout.texCoordCount > 8)
        return layout;
    layout.texCoordOffset = offset;
    // A set is taken as two floats, eight bytes.
    offset += 8 * layout.texCoordCount;
    layout.stride = offset;
    layout.valid = true;
    return layout;
}

std::string VertexProgramSource(const PipelineState& state)
{
    const VertexLayout layout = LayoutOfFvf(state.fvf);
    std::string s = "#version 300 es\n"
                    "layout(location = 0) in vec3 aPosition;\n"
                    "layout(location = 1) in vec3 aNormal;\n"
                    "layout(location = 2) in vec4 aDiffuse;\n"
                    "layout(location = 3) in vec4 aSpecular;\n";
    // Coordinate sets follow the four fixed attributes, so eight sets take locations 4 to 11. The
    // code that binds the vertex data has to use the same numbers.
    for (int i = 0; i < layout.texCoordCount; ++i)
        s += "layout(location = " + std::to_string(4 + i) + ") in vec2 aTex" + std::to_string(i) + ";\n";
    s += "uniform mat4 uWorldView;\n"
         "uniform mat4 uProjection;\n"
         // Half a pixel in clip space: Direct3D samples pixels at whole coordinates,
         // OpenGL half a pixel further right and down.
         "uniform vec2 uPixelCentre;\n"
         "uniform vec4 uMaterialDiffuse, uMaterialAmbient, uMaterialSpecular, uMaterialEmissive;\n"
         "uniform float uMaterialPower;\n"
         "uniform vec4 uAmbient;\n"
         "uniform vec3 uLightPosition[8];\n"
         "uniform vec3 uLightDirection[8];\n"
         "uniform vec4 uLightDiffuse[8], uLightSpecular[8], uLightAmbient[8];\n"
         "uniform vec4 uLightRange[8];\n" // range, attenuation 0, 1, 2
         "out vec4 vDiffuse;\nout vec4 vSpecular;\n";
    for (int i = 0; i < kTextureStages; ++i)
        s += "out vec2 vTex" + std::to_string(i) + ";\n";
    // The pixel offset is multiplied by w so that it is still the same after the perspective
    // divide. Direct3D's depth runs from 0 to w and OpenGL's from -w to w, hence z * 2 - w: 0
    // becomes -w, and w stays w.
    s += "void main() {\n"
         "  vec4 position = uWorldView * vec4(aPosition, 1.0);\n"
         "  vec4 clip = uProjection * position;\n"
         // Direct3D's row 0 is the top: the framebuffer stores it first, so y is mirrored.
         "  gl_Position = vec4(clip.x + clip.w * uPixelCentre.x, -clip.y + clip.w * uPixelCentre.y,\n"
         "                     clip.z * 2.0 - clip.w, clip.w);\n";
    for (int i = 0; i < kTextureStages; ++i) {
        // The low 16 bits hold the number of the set. A set the vertex does not have reads as (0,
        // 0), so no undeclared input is named: with one set, a stage asking for set 1 gets
        // vec2(0.0).
        const int index = static_cast<int>(state.stages[i].texCoordIndex & 0xFFFF);
        s += "  vTex" + std::to_string(i) + " = "
            + (index < layout.texCoordCount ? "aTex" + std::to_string(index) : std::string("vec2(0.0)")) + ";\n";
    }
    // Without lighting the vertex colours pass through; a missing diffuse is opaque white and a
    // missing specular adds nothing.
    if (!Lit(state)) {
        s += std::string("  vDiffuse = ") + (layout.diffuseOffset >= 0 ? "aDiffuse.zyxw" : "vec4(1.0)") + ";\n";
        s += std::string("  vSpecular = ") + (layout.specularOffset >= 0 ? "aSpecular.zyxw" : "vec4(0.0)") + ";\n";
        return s + "}\n";
    }
    const std::string diffuse = MaterialColour(state, state.diffuseSource, "uMaterialDiffuse");
    const std::string ambient = MaterialColour(state, state.ambientSource, "uMaterialAmbient");
    const std::string specular = MaterialColour(state, state.specularSource, "uMaterialSpecular");
    const std::string emissive = MaterialColour(state, state.emissiveSource, "uMaterialEmissive");
    // The normal is taken to view space, where the lights must be given too. A scaling matrix
    // changes its length and with it the brightness: a scale of 2 doubles the dot product unless
    // normals are normalised.
    s += "  vec3 normal = mat3(uWorldView) * aNormal;\n";
    if (state.normalizeNormals)
        s += "  normal = normalize(normal);\n";
    // In view space the eye is the origin. Without a local viewer it counts as infinitely far, and
    // as Direct3D's view looks along +z, the way to it is -z.
    s += "  vec3 toEye = " + std::string(state.localViewer ? "normalize(-position.xyz)" : "vec3(0.0, 0.0, -1.0)")
        + ";\n"
          "  vec3 lightAmbient = vec3(0.0); vec3 lightDiffuse = vec3(0.0); vec3 lightSpecular = vec3(0.0);\n";
    for (int i = 0; i < kMaxLights; ++i) {
        if (!state.lightEnabled[i])
            continue;
        const std::string n = "[" + std::to_string(i) + "]";
        // Braces give each light a scope of its own, so the same local names can be declared again
        // for the next one.
        s += "  {\n";
        if (state.lights[i].Type == D3DLIGHT_DIRECTIONAL) {
            s += "    vec3 toLight = -normalize(uLightDirection" + n + ");\n    float attenuation = 1.0;\n";
        } else {
            // Past its range a light gives nothing. Within it, attenuation factors 1, 0 and 0.25
            // at distance 2 give 1 / (1 + 0 + 0.25 * 4) = 0.5. The two 1e-6 bounds prevent a
            // division by zero at the light itself or with all factors zero.
            s += "    vec3 offset = uLightPosition" + n
                + " - position.xyz;\n"
                  "    float distance = length(offset);\n"
                  "    vec3 toLight = offset / max(distance, 1e-6);\n"
                  "    vec4 range = uLightRange"
                + n
                + ";\n"
                  "    float attenuation = distance > range.x ? 0.0\n"
                  "        : 1.0 / max(range.y + range.z * distance + range.w * distance * distance, 1e-6);\n";
        }
        s += "    float lambert = max(dot(normal, toLight), 0.0);\n"
             "    lightAmbient += uLightAmbient"
            + n
            + ".rgb * attenuation;\n"
              "    lightDiffuse += uLightDiffuse"
            + n + ".rgb * lambert * attenuation;\n";
        if (state.specular) {
            // A surface turned away from the light gets no highlight, even where the halfway
            // vector still points to its front.
            s += "    vec3 halfway = normalize(toLight + toEye);\n"
                 "    float highlight = lambert > 0.0 ? pow(max(dot(normal, halfway), 0.0), uMaterialPower) : 0.0;\n"
                 "    lightSpecular += uLightSpecular"
                + n + ".rgb * highlight * attenuation;\n";
        }
        s += "  }\n";
    }
    // Light reaches the colour's rgb only; the alpha is that of the diffuse source. The specular
    // sum is kept apart so that the fragment program can add it after texturing.
    s += "  vec3 colour = " + emissive + ".rgb + " + ambient + ".rgb * (uAmbient.rgb + lightAmbient) + " + diffuse
        + ".rgb * lightDiffuse;\n"
          "  vDiffuse = vec4(clamp(colour, 0.0, 1.0), "
        + diffuse
        + ".a);\n"
          "  vSpecular = vec4(clamp("
        + specular
        + ".rgb * lightSpecular, 0.0, 1.0), 0.0);\n"
          "}\n";
    return s;
}

std::string FragmentProgramSource(const PipelineState& state)
{
    std::string s = "#version 300 es\n"
                    "precision highp float;\n"
                    "uniform sampler2D uSampler0, uSampler1, uSampler2, uSampler3;\n"
                    "uniform vec4 uConstant[8];\n"
                    "uniform vec4 uTextureFactor;\n"
                    "in vec4 vDiffuse;\nin vec4 vSpecular;\n"
                    "in vec2 vTex0, vTex1, vTex2, vTex3;\n"
                    "out vec4 fragColour;\n";
    // All the sample functions are written, used or not, because the pixel shader's statements may
    // call them by name.
    for (int i = 0; i < kTextureStages; ++i)
        s += SampleFunction(i, state.planarStages[i]);
    s += "void main() {\n";
    // A pixel shader takes the place of all the stages and of the specular sum. Its statements
    // must declare r0 and leave the result there.
    if (!state.pixelShader.empty())
        return s + state.pixelShader + "fragColour = clamp(r0, 0.0, 1.0);\n}\n";
    s += "  vec4 current = vDiffuse;\n";
    for (int i = 0; i < kTextureStages; ++i) {
        const TextureStageState& stage = state.stages[i];
        // The first stage whose colour operation is off ends the chain, whatever the later ones
        // hold. With stage 0 off the result is the diffuse colour.
        if (stage.colourOp == D3DTOP_DISABLE)
            break;
        const std::string n = std::to_string(i);
        // A stage without a texture reads opaque white.
        s += "  {\n    vec4 texel" + n + " = "
            + (state.textureBound[i] ? "Sample" + n + "(vTex" + n + ")" : std::string("vec4(1.0)")) + ";\n";
        s += "    vec3 colour = "
            + Operation(stage.colourOp, Argument(stage.colourArg1, i) + ".rgb", Argument(stage.colourArg2, i) + ".rgb")
            + ";\n";
        // With the alpha operation off, the alpha of the stage before goes on unchanged.
        if (stage.alphaOp == D3DTOP_DISABLE)
            s += "    float alpha = current.a;\n";
        else
            s += "    float alpha = "
                + Operation(stage.alphaOp, Argument(stage.alphaArg1, i) + ".a", Argument(stage.alphaArg2, i) + ".a")
                + ";\n";
        // Replaced only after both parts are computed, so the alpha operation still sees the
        // previous stage's value.
        s += "    current = vec4(colour, alpha);\n  }\n";
    }
    if (state.specular)
        s += "  current.rgb += vSpecular.rgb;\n";
    return s + "  fragColour = clamp(current, 0.0, 1.0);\n}\n";
}
