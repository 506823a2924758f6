#pragma once
// The ps.1.1 pixel-shader assembler: the subset the interface's shaders use
// (tex, mov, add, sub, mul, lrp, dp3, def; co-issue "+"; write masks .rgb and
// .a; the _x2 modifier; registers t0-t3, r0-r1, c0-c7) turned into the body of
// a GLSL ES 3.00 fragment shader. Instructions are separated by any white space
// (the interface's texts use tabs) and told apart by opcode and operand count.
#include <string>

struct AssembledPixelShader {
    bool ok = false;
    // The statements of main(): they read the stages' texels with Sample0..3 at
    // vTex0..3 (see FragmentProgramSource) and the constants uConstant[0..7], and
    // leave the colour in r0.
    std::string glsl;
    // The assembler's message when ok is false.
    std::string error;
};

// text is read up to its length or its first zero, whichever comes first.
AssembledPixelShader AssemblePixelShader(const char* text, size_t length);
