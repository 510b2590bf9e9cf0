/*
 * Checks that constants shortened in Faust bytecode text regain their full float value from the
 * literals of the matching C++ text. A FloatLiterals takes in the C++ text through add, is closed
 * with finish, and then rewrites a bytecode string in place with restorePrecision, whose false
 * result means that a number could not be placed. One test compares a whole rewritten text, the
 * other goes through inputs that must be refused.
 */
#include "BytecodePrecision.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tonquill;

namespace
{
// With byteByByte each add carries a single character, so every literal is split across calls and
// the collector has to carry its state from one call to the next.
FloatLiterals literalsOf (const std::string& cpp, bool byteByByte = false)
{
    FloatLiterals literals;
    if (byteByByte)
        for (const char c : cpp)
            literals.add (&c, 1);
    else
        literals.add (cpp.data(), cpp.size());
    literals.finish();
    return literals;
}

const std::string cppText = "\tfConst0 = float(1000 % int(2.0833333e-05f * fSampleRate));\n"
                            "\tfConst1 = exp10f(0.1f) * 1.92e+05f + fRec10[1] - 0.33333334f;\n"
                            "\tui->addHorizontalSlider(\"Size  (m)\", &fHslider0, FAUSTFLOAT(0.35f), FAUSTFLOAT(1e-07f), FAUSTFLOAT(1.0000001f), FAUSTFLOAT(0.01f));\n"
                            "static const float fWave0[3] = {0.2000001f,3.0f,-2.5e-09f};\n";
} // namespace

TEST (BytecodePrecision, RestoresEveryRealNumberFromTheLiterals)
{
    const std::string bytecode =
        "interpreter_dsp_factory float\n"
        "opcode 0 kRealValue int 0 real 2.083333e-05 offset1 -1 offset2 -1\n"
        "opcode 0 kRealValue int 0 real -0.3333333 offset1 -1 offset2 -1\n"
        "opcode 6 kStoreReal int 0 real 0 offset1 12 offset2 0 name fRec10\n"
        "opcode 286 kAddHorizontalSlider offset 5 label \"Size  (m)\" key \"\" value \"\" init 0.35 min 1e-07 max 1 step 0.01\n"
        "opcode 21 kBlockStoreReal offset1 7 offset2 3 size 3\n"
        "0.2000001 3 -2.5e-09 \n"
        "opcode 1 kInt32Value int 1000 real 0 offset1 -1 offset2 -1\n";
    // Nine significant digits tell any two floats apart, so the restored numbers show the nearest
    // float: 0.35 becomes 0.349999994, and the max of 1 becomes 1.00000012, from 1.0000001f.
    // Integers and whole reals stay as they were.
    const std::string expected =
        "interpreter_dsp_factory float\n"
        "opcode 0 kRealValue int 0 real 2.08333331e-05 offset1 -1 offset2 -1\n"
        "opcode 0 kRealValue int 0 real -0.333333343 offset1 -1 offset2 -1\n"
        "opcode 6 kStoreReal int 0 real 0 offset1 12 offset2 0 name fRec10\n"
        "opcode 286 kAddHorizontalSlider offset 5 label \"Size  (m)\" key \"\" value \"\" init 0.349999994 min 1.00000001e-07 max 1.00000012 step 0.00999999978\n"
        "opcode 21 kBlockStoreReal offset1 7 offset2 3 size 3\n"
        "0.200000107 3 -2.49999998e-09 \n"
        "opcode 1 kInt32Value int 1000 real 0 offset1 -1 offset2 -1\n";

    for (const bool byteByByte : { false, true })
    {
        auto text = bytecode;
        ASSERT_TRUE (literalsOf (cppText, byteByByte).restorePrecision (text));
        EXPECT_EQ (text, expected);
    }
}

TEST (BytecodePrecision, RefusesNumbersItCannotPlace)
{
    // Each pair is bytecode, then C++ text. In the second, the literals are the floats 1.00000012
    // and 1.00000024, which both shorten to 1, so neither can be chosen.
    const std::vector<std::pair<std::string, std::string>> cases {
        // Not a literal of the text, and not whole.
        { "opcode 0 kRealValue int 0 real 0.7 offset1 -1 offset2 -1\n", "x = 0.35f;" },
        // Two different floats that print alike.
        { "opcode 0 kRealValue int 0 real 1 offset1 -1 offset2 -1\n", "a = 1.0000001f * b + 1.0000002f;" },
        // Names that end in digits and f are not literals.
        { "opcode 0 kRealValue int 0 real 0.1 offset1 -1 offset2 -1\n", "y = exp10f(x) + fRec0.1f;" },
        // A control line without its numbers.
        { "opcode 286 kAddHorizontalSlider offset 5 label \"x\" key \"\" value \"\"\n", "z = 0.5f;" },
    };
    for (const auto& [bytecode, cpp] : cases)
    {
        auto text = bytecode;
        EXPECT_FALSE (literalsOf (cpp).restorePrecision (text)) << bytecode;
    }
}
