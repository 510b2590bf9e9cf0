/*
 * Checks the bundled Faust libraries by compiling small programs against them and looking at the
 * rendered samples or the compile error. For the parallel operators, inputs writes run-time
 * operands and valueOf wraps the expression in a program and returns its first sample. The other
 * tests compile whole sources to check the version, the environments behind stdfaust.lib, and
 * which names are gone or kept.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tonquill;
using tonquill::test::bothBackends;
using tonquill::test::build;
using tonquill::test::renderConstant;
using tonquill::test::withStdfaust;

namespace
{
// The first output sample of a source whose left output is the expression; the right is 0.
float valueOf (const std::string& expression, Backend backend)
{
    // The two ! discard the stereo input, so the expression must supply its own signals and yield
    // exactly one output beside the constant 0.
    auto built = build (withStdfaust ("process = !, !, " + expression + ", 0;"), backend);
    EXPECT_TRUE (built) << backendName (backend) << ": " << built.error << "\n" << expression;
    // NAN equals no number, so after a failed build the caller's comparison fails too instead of
    // matching by chance.
    return built ? renderConstant (*built.instance, 0.0f, 4).first[0] : NAN;
}

// Inputs given at run time, so the operators work on signals rather than constants.
std::string inputs (std::initializer_list<double> values)
{
    // The counter runs on across calls, so no two entries share a label, even when one program
    // combines several lists.
    static int count = 0;
    std::string s = "(";
    // The size test holds back the comma while s is only the opening parenthesis. On a first call
    // { 3, 4 } becomes (nentry("x0", 3.000000, -1e6, 1e6, 0), nentry("x1", 4.000000, -1e6, 1e6,
    // 0)).
    for (double v : values)
        s += (s.size() > 1 ? ", " : "") + std::string ("nentry(\"x") + std::to_string (count++) + "\", "
             + std::to_string (v) + ", -1e6, 1e6, 0)";
    return s + ")";
}
} // namespace

TEST (LibrarySet, ParallelOperatorsAreBalancedTrees)
{
    struct Case
    {
        std::string expression;
        float expected;
    };
    // The RMS of 3 and 4 is sqrt((9 + 16) / 2) = sqrt(12.5). For the subtraction, 4 - 5 in input
    // order is 1000 - 10000 = -9000, then 100 + 9000 = 9100, and -9 - 9100 = -9109; a plain
    // left-to-right chain would give -11109.
    const std::vector<Case> cases = {
        { inputs ({ 0.1, 0.7, -2, 0.3 }) + " : ba.parallelMax(4)", 0.7f },
        { inputs ({ 1, 2, 3 }) + " : ba.parallelMin(3)", 1.0f },
        { inputs ({ 1, 2, 3 }) + " : ba.parallelMean(3)", 2.0f },
        { inputs ({ 3, 4 }) + " : ba.parallelRMS(2)", std::sqrt (12.5f) },
        { inputs ({ 1, 10, 100, 1000, 10000 }) + " : ba.parallelOp(+, 5)", 11111.0f },
        // ((in1 - in2) - (in3 - (in4 - in5))): the shape of the tree shows with an operator that is not associative.
        { inputs ({ 1, 10, 100, 1000, 10000 }) + " : ba.parallelOp(-, 5)", -9109.0f },
        { inputs ({ 7 }) + " : ba.parallelMax(1)", 7.0f },
        // The sliding reductions build on parallelOp.
        { inputs ({ 5 }) + " : ba.slidingMax(3, 8)", 5.0f },
    };
    // The added parentheses matter because a comma binds tighter than a colon in Faust: without
    // them valueOf's ! terms and its 0 would be drawn into the two sides of the colon.
    for (auto backend : bothBackends())
        for (const auto& c : cases)
            EXPECT_FLOAT_EQ (valueOf ("(" + c.expression + ")", backend), c.expected) << backendName (backend) << ": " << c.expression;
}

TEST (LibrarySet, VersionIs2_74_0)
{
    for (auto backend : bothBackends())
    {
        // The three parts of the version are weighted into one number: 2 + 100 * 74 + 10000 * 0 =
        // 7402. A patch number other than 0 would add at least 10000.
        auto built = build (withStdfaust ("process = !, !, (vl.version : _, 100 * _, 10000 * _ :> _), 0;"), backend);
        ASSERT_TRUE (built) << built.error;
        EXPECT_EQ (renderConstant (*built.instance, 0.0f, 4).first[0], 2.0f + 7400.0f) << backendName (backend);
    }
}

// The slider g stays at its default 0, which silences sig, yet the compiler cannot fold the
// product away as it could with a literal 0. Every term of sig therefore has to compile and run.
TEST (LibrarySet, EveryEnvironmentOfStdfaustIsUsable)
{
    // One function of each environment, imported through stdfaust.lib alone.
    const std::string source = R"(
g = hslider("g", 0, 0, 1, 0.01);
fakeSound(part, index) = 4, 48000, 0, 0;
sig(x) = aa.hardclip(x) + sf.lowpass(2, 1000, x) + an.amp_follower(0.1, x) + ba.db2linear(x)
    + co.compressor_mono(4, -20, 0.01, 0.1, x) + db.probe_peak_lin(0, 1, x) + de.delay(100, 10, x)
    + dm.cubicnl_demo(x) + dx.fdbkscalef(3) + en.adsr(0.01, 0.1, 0.8, 0.2, x > 0)
    + (x, x : fd.linInterp1D(2, 0) :> _) + fi.lowpass(2, 1000, x) + (ho.encoder(1, x, 0.5) :> _)
    + (x : hy.ja_hysteresis(1, 1, 0.1, 1, 0.5)) + it.interpolate_linear(0.5, x, 1) + (la.identity(2) :> _)
    + ma.tanh(x) + ef.cubicnl(0.5, 0, x) + no.noise + os.osc(220) + pf.flanger_mono(512, 10, 1, 0.5, 0, x)
    + pl.SR / 48000 + pm.f2l(440) + qu.quantize(440, qu.ionian, 440 + x) + (x : rm.sumn(2))
    + re.mono_freeverb(0.5, 0.5, 0.5, 0, x) + (x, x : ro.cross(2) : -) + (x : sp.panner(0.5) :> _)
    + si.smoo(x) + (so.loop(fakeSound, 0) :> _) + sy.popFilterDrum(200, 5, x > 0) + ve.moog_vcf(0.5, 1000, x)
    + (vl.version :> _) + wa.lowpass2(1000, 0.7, 0, x) + wd.omega(x) + tql.bpm;
process = par(i, 2, (_ <: _, sig * g : +));
)";
    for (auto backend : bothBackends())
    {
        auto built = build (withStdfaust (source), backend);
        ASSERT_TRUE (built) << backendName (backend) << ": " << built.error;
        const auto out = renderConstant (*built.instance, 0.25f, 64);
        // With g at 0 the output equals the input, but only while sig is finite: NaN or infinity
        // times 0 is NaN and would fail here. Taking the last of 64 samples gives filters and
        // delays time to run.
        EXPECT_EQ (out.first.back(), 0.25f) << backendName (backend);
    }
}

TEST (LibrarySet, RemovedDefinitionsAndLibrariesAreGone)
{
    // Reached through stdfaust.lib the removed names are undefined.
    for (const char* name : { "co.limiter_lad_stereo(0.01, 0, 0.01, 0.01, 0.1)", "re.vital_rev", "re.kb_rom_rev1(2, 0.5)",
                              "ba.tabulateNd", "ba.processArray", "co.ratio2strength(4)", "co.FFcompressor_N_chan",
                              "dm.greyhole_demo", "dm.shock_trigger_demo", "mi.mass", "mo.scale" })
    {
        const auto result = CompiledEffect::compile (withStdfaust (std::string ("process = ") + name + ";"), Backend::Compiled,
                                                     tonquill::test::libraryDir());
        EXPECT_EQ (result.effect, nullptr) << name;
        // The message separates a name that is gone from one that still exists but fails for
        // another reason, such as a wrong number of arguments.
        EXPECT_NE (result.error.find ("undefined symbol"), std::string::npos) << name << ": " << result.error;
    }

    // Loaded by name they are not in the folder at all.
    for (const char* lib : { "mi.lib", "motion.lib", "tubes.lib", "doc.lib" })
    {
        // The process line is valid by itself, so the import is the only thing that can fail.
        const auto result = CompiledEffect::compile (std::string ("import(\"") + lib + "\");\nprocess = _, _;",
                                                     Backend::Compiled, tonquill::test::libraryDir());
        EXPECT_EQ (result.error, std::string (lib) + " is not one of the libraries bundled with Tonquill.");
    }

    // What stays beside them still works.
    for (const char* kept : { "re.zita_rev1_stereo(0, 200, 6000, 3, 3, 48000)", "re.jpverb(2, 0.5, 1, 0.7, 0.1, 2, 1, 1, 1, 500, 2000)",
                              "re.greyhole(0.2, 0.5, 1, 0.7, 0.5, 0.1, 2)", "co.compressor_stereo(4, -20, 0.01, 0.1)" })
    {
        // Only a successful build is required of these; no audio is rendered or compared.
        auto built = build (withStdfaust (std::string ("process = ") + kept + ";"), Backend::Compiled);
        EXPECT_TRUE (built) << kept << ": " << built.error;
    }
}
