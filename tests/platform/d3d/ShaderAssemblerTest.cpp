/*
 * Checks the shader assembler at the edges of the ps.1.1 text it takes: ErrorText returns the
 * message of a refused text, one test looks in it for the part at fault, and the other shows where
 * a text ends.
 */
#include "platform/d3d/D3DX9.h"

#include "platform/com/ComPtr.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string ErrorText(const char* text)
{
    ComPtr<ID3DXBuffer> code;
    ComPtr<ID3DXBuffer> errors;
    const HRESULT result = D3DXAssembleShader(text, static_cast<UINT>(std::char_traits<char>::length(text) + 1),
                                              nullptr, nullptr, 0, &code, &errors);
    // A refusal needs the error code, no shader and a message; otherwise the text returned
    // contains none of the reasons, so the case fails.
    if (result != D3DERR_INVALIDCALL || code || !errors)
        return "(accepted)";
    return static_cast<const char*>(errors->GetBufferPointer());
}

TEST(ShaderAssemblerTest, TextOutsideTheSubsetIsRefusedWithTheReason)
{
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"ps.2.0 mov r0, t0", "ps.1.1"},
        {"ps.1.1 texkill t0", "texkill"},
        {"ps.1.1 tex t4", "t4"},
        {"ps.1.1 mov r2, c0", "r2"},
        {"ps.1.1 mov r0, c8", "c8"},
        {"ps.1.1 mov r0.xy, c0", ".xy"},
        {"ps.1.1 mov r0, -c0", "-c0"},
        {"ps.1.1 mul_sat r0, c0, c1", "mul_sat"},
        {"ps.1.1 + mov r0.a, c0", "co-issued"},
        {"ps.1.1 lrp r0, c0, c1", "ends early"},
        {"ps.1.1 def c0, 1, 2, x, 4", "\"x\""},
    };
    for (const auto& c : cases)
        EXPECT_NE(ErrorText(c.text).find(c.reason), std::string::npos) << c.text << ": " << ErrorText(c.text);
}

TEST(ShaderAssemblerTest, TextEndsAtItsLengthOrItsZero)
{
    // The size passed includes the garbage, which the inner zero cuts off. Length 17 ends right
    // after mov: 6 + 1 + 6 + 1 + 3.
    const char text[] = "ps.1.1\ttex t0\tmov r0, t0\0garbage";
    ComPtr<ID3DXBuffer> code;
    EXPECT_EQ(D3DXAssembleShader(text, sizeof text, nullptr, nullptr, 0, &code, nullptr), D3D_OK);
    // Cut before the operand, the same text is incomplete.
    EXPECT_EQ(D3DXAssembleShader(text, 17, nullptr, nullptr, 0, &code, nullptr), D3DERR_INVALIDCALL);
}

}
