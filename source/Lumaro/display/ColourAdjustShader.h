#pragma once
// The pixel shader the video is drawn through: blends towards the luminance by c4
// (saturation), towards mid-grey by c5 (contrast), adds c6 (brightness), keeps the
// texture's alpha and expands studio range (16..235) to full range. c4 to c6 are the
// factors of ColourAdjustFactorsOf, the formula the overlay's colour controls share.
// The text is kept exactly as the device has always been given it, tabs included;
// its length with the terminating null is what the assembler is handed.
inline constexpr char ColourAdjustShaderText[] = "ps.1.1\t\t\t\t\t\t"
                                                 "def c0, 0.0625, 0.0625, 0.0625, 0.0\t\t"
                                                 "def c1, 0.582192, 0.582192, 0.582192, 0.5\t"
                                                 "def c2, 0.5, 0.5, 0.5, 0.0\t"
                                                 "def c3, 0.30, 0.59, 0.11, 0.0 tex t0\t\t\t\t\t\t"
                                                 "dp3 r0, t0, c3\t\t\t\t"
                                                 "lrp r0, c4, r0, t0\t\t\t"
                                                 "lrp r0, c5, c2, r0\t\t\t"
                                                 "add r0.rgb, r0, c6\t\t\t"
                                                 "+ mov r0.a, t0\t\t\t\t"
                                                 "sub r0, r0, c0\t\t\t\t"
                                                 "mul_x2 r0, r0, c1\t\t\t";
static_assert(sizeof(ColourAdjustShaderText) == 298);
