/*
 * Translates ps.1.1 text into GLSL statements in one pass. The text is cut into tokens, and
 * Assembler walks them with a single cursor: an instruction has its operands checked and is stored
 * as a GLSL expression with a destination, while def lines gather separately. Once the tokens are
 * used up, Run joins declarations, definitions and instructions in that order. The first error
 * stops the parse, and its message is returned in place of any GLSL.
 */
#include "platform/d3d/ShaderAssembler.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Operand {
    std::string glsl;
    std::string mask; // ".rgb", ".a" or empty (all) for a destination
};

// One parsed arithmetic or tex instruction. value is a vec4 expression in GLSL, an empty mask
// means all four channels, and coIssued marks the second half of a pair with the instruction
// before it.
struct Instruction {
    bool coIssued = false;
    std::string destination;
    std::string mask;
    std::string value;
};

// Commas count as white space, so "mov r0, t0" gives mov, r0 and t0. A "+" is a token of its own
// only when white space sets it apart.
std::vector<std::string> SplitTokens(const char* text, size_t length)
{
    std::vector<std::string> tokens;
    std::string current;
    for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c)) || c == ',') {
            if (!current.empty())
                tokens.push_back(current);
            current.clear();
            continue;
        }
        current += c;
    }
    if (!current.empty())
        tokens.push_back(current);
    return tokens;
}

// "t2" -> ('t', 2) when the register exists in ps.1.1.
bool ParseRegister(const std::string& name, char* kind, int* index)
{
    // Exactly one letter and one digit, so a source with a modifier or a channel suffix, such as
    // 1-r0 or r0.a, is refused.
    if (name.size() != 2 || !std::isdigit(static_cast<unsigned char>(name[1])))
        return false;
    *kind = name[0];
    *index = name[1] - '0';
    return (*kind == 'r' && *index <= 1) || (*kind == 't' && *index <= 3) || (*kind == 'c' && *index <= 7);
}

std::string FloatLiteral(float value)
{
    char text[32];
    // The exponent form gives a finite value a decimal point, so GLSL ES reads a float and not an
    // integer: 0.5 becomes 5.000000000e-01.
    std::snprintf(text, sizeof text, "%.9e", static_cast<double>(value));
    return text;
}

class Assembler {
public:
    explicit Assembler(std::vector<std::string> tokens) : tokens_(std::move(tokens)) {}

    AssembledPixelShader Run()
    {
        AssembledPixelShader result;
        if (tokens_.empty() || tokens_[0] != "ps.1.1")
            return Fail("the shader must begin with ps.1.1");
        position_ = 1;
        while (position_ < tokens_.size()) {
            if (!ParseInstruction())
                return Fail(error_);
        }
        result.ok = true;
        // The constants are copied into a local array because a shader cannot write its uniforms.
        // The definitions follow the copy, so a def replaces the uniform's value for its index
        // wherever it stands in the text.
        result.glsl = "vec4 r0 = vec4(0.0); vec4 r1 = vec4(0.0);\n"
                      "vec4 t0 = vec4(0.0); vec4 t1 = vec4(0.0); vec4 t2 = vec4(0.0); vec4 t3 = vec4(0.0);\n"
                      "vec4 c[8]; for (int i = 0; i < 8; ++i) c[i] = uConstant[i];\n"
            + definitions_;
        for (size_t i = 0; i < instructions_.size(); ++i) {
            const bool paired = i + 1 < instructions_.size() && instructions_[i + 1].coIssued;
            if (!paired) {
                result.glsl += "{ vec4 v = " + instructions_[i].value + "; " + Store(instructions_[i], "v") + " }\n";
                continue;
            }
            const Instruction& first = instructions_[i];
            const Instruction& second = instructions_[i + 1];
            // Both values are worked out before either is stored, so the second half reads the
            // registers as they were before the pair: mov r0, r1 with + mov r1, r0 swaps the two.
            result.glsl += "{ vec4 v = " + first.value + "; vec4 w = " + second.value + "; " + Store(first, "v") + " "
                + Store(second, "w") + " }\n";
            ++i;
        }
        return result;
    }

private:
    static std::string Store(const Instruction& instruction, const std::string& value)
    {
        if (instruction.mask.empty())
            return instruction.destination + " = " + value + ";";
        // The mask picks the same channels on both sides, as in r0.rgb = v.rgb, so the others keep
        // their values.
        return instruction.destination + instruction.mask + " = " + value + instruction.mask + ";";
    }

    AssembledPixelShader Fail(const std::string& message)
    {
        AssembledPixelShader result;
        result.error = "ps.1.1: " + message;
        return result;
    }

    // Returns false so that a parse step can record its message and stop in one statement; Run
    // then passes the message to Fail.
    bool Error(const std::string& message)
    {
        error_ = message;
        return false;
    }

    bool Next(std::string* token)
    {
        if (position_ >= tokens_.size())
            return Error("an instruction ends early");
        *token = tokens_[position_++];
        return true;
    }

    // The r and t registers keep their names as GLSL variables, while c5 becomes c[5], an element
    // of the local array.
    bool Source(std::string* glsl)
    {
        std::string token;
        if (!Next(&token))
            return false;
        char kind = 0;
        int index = 0;
        if (!ParseRegister(token, &kind, &index))
            return Error("unsupported source operand \"" + token + "\"");
        *glsl = kind == 'c' ? "c[" + std::to_string(index) + "]" : token;
        return true;
    }

    bool Destination(Instruction* instruction)
    {
        std::string token;
        if (!Next(&token))
            return false;
        const size_t dot = token.find('.');
        const std::string name = token.substr(0, dot);
        const std::string mask = dot == std::string::npos ? "" : token.substr(dot);
        char kind = 0;
        int index = 0;
        if (!ParseRegister(name, &kind, &index) || kind != 'r')
            return Error("unsupported destination \"" + token + "\"");
        if (!mask.empty() && mask != ".rgb" && mask != ".a" && mask != ".rgba")
            return Error("unsupported write mask \"" + mask + "\"");
        instruction->destination = name;
        // A full write has one form, the empty mask, which Store tests for.
        instruction->mask = mask == ".rgba" ? "" : mask;
        return true;
    }

    bool ParseDefinition()
    {
        std::string token;
        if (!Next(&token))
            return false;
        char kind = 0;
        int index = 0;
        if (!ParseRegister(token, &kind, &index) || kind != 'c')
            return Error("def needs a constant register, not \"" + token + "\"");
        std::string values;
        for (int i = 0; i < 4; ++i) {
            std::string number;
            if (!Next(&number))
                return false;
            char* end = nullptr;
            const float value = std::strtof(number.c_str(), &end);
            // strtof must consume the whole token, so 1.0x is refused as well as a word with no
            // number in it.
            if (end == number.c_str() || *end != '\0')
                return Error("def needs four numbers, not \"" + number + "\"");
            values += (i > 0 ? ", " : "") + FloatLiteral(value);
        }
        definitions_ += "c[" + std::to_string(index) + "] = vec4(" + values + ");\n";
        return true;
    }

    bool ParseInstruction()
    {
        std::string token;
        if (!Next(&token))
            return false;
        Instruction instruction;
        if (token == "+") {
            // A pair holds two instructions at most, and Run relies on that when it looks just one
            // ahead.
            if (instructions_.empty() || instructions_.back().coIssued)
                return Error("a co-issued instruction needs one before it");
            instruction.coIssued = true;
            if (!Next(&token))
                return false;
        }
        std::string opcode = token;
        bool doubled = false;
        // The suffix is cut here, so mul_x2 is parsed as mul and its value doubled at the end.
        // token keeps the full spelling for the error message.
        if (opcode.size() > 3 && opcode.compare(opcode.size() - 3, 3, "_x2") == 0) {
            doubled = true;
            opcode.resize(opcode.size() - 3);
        }
        if (opcode == "def" && !instruction.coIssued && !doubled)
            return ParseDefinition();
        // A co-issued or doubled tex, like such a def, falls through to the
        // unsupported-instruction error below.
        if (opcode == "tex" && !instruction.coIssued && !doubled) {
            std::string reg;
            if (!Next(&reg))
                return false;
            char kind = 0;
            int index = 0;
            if (!ParseRegister(reg, &kind, &index) || kind != 't')
                return Error("tex needs a texture register, not \"" + reg + "\"");
            const std::string n = std::to_string(index);
            instruction.destination = reg;
            instruction.value = "Sample" + n + "(vTex" + n + ")";
            instructions_.push_back(instruction);
            return true;
        }
        int sourceCount = 0;
        if (opcode == "mov")
            sourceCount = 1;
        else if (opcode == "add" || opcode == "sub" || opcode == "mul" || opcode == "dp3")
            sourceCount = 2;
        else if (opcode == "lrp")
            sourceCount = 3;
        else
            return Error("unsupported instruction \"" + token + "\"");
        if (!Destination(&instruction))
            return false;
        std::string s[3];
        for (int i = 0; i < sourceCount; ++i) {
            if (!Source(&s[i]))
                return false;
        }
        // dp3 spreads its scalar over all four channels. lrp takes its weight first and mix takes
        // it last, hence the reversed order: sources 0.25, 1 and 0 give 0.25 * 1 + 0.75 * 0 =
        // 0.25.
        if (opcode == "mov")
            instruction.value = s[0];
        else if (opcode == "add")
            instruction.value = "(" + s[0] + " + " + s[1] + ")";
        else if (opcode == "sub")
            instruction.value = "(" + s[0] + " - " + s[1] + ")";
        else if (opcode == "mul")
            instruction.value = "(" + s[0] + " * " + s[1] + ")";
        else if (opcode == "dp3")
            instruction.value = "vec4(dot(" + s[0] + ".rgb, " + s[1] + ".rgb))";
        else
            instruction.value = "mix(" + s[2] + ", " + s[1] + ", " + s[0] + ")";
        if (doubled)
            instruction.value = "(2.0 * " + instruction.value + ")";
        instructions_.push_back(instruction);
        return true;
    }

    std::vector<std::string> tokens_;
    size_t position_ = 0;
    std::vector<Instruction> instructions_;
    std::string definitions_;
    std::string error_;
};

}

AssembledPixelShader AssemblePixelShader(const char* text, size_t length)
{
    if (text == nullptr)
        return {false, {}, "ps.1.1: no text"};
    return Assembler(SplitTokens(text, length)).Run();
}
