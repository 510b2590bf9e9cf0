// Effects loaded from the compiler helper's machine code or bytecode behave exactly as libfaust's own compile of the
// same source: the same controls, metadata and audio, on both back ends, for every factory source
// and for sources that test the interpreter's restored numbers.

#include "FactorySources.h"
#include "LibraryLoads.h"
#include "TestSupport.h"

#include <faust/dsp/interpreter-dsp.h>
#include <faust/dsp/llvm-dsp.h>
#include <faust/gui/UI.h>
#include <faust/gui/meta.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <tuple>

using namespace tonquill;

namespace
{
// Everything a dsp says about its controls, in order, numbers in full.
struct UiRecorder : public UI
{
    // Grows in the order of the calls, so a control that moves changes the text as much as one
    // that is renamed.
    std::ostringstream text;

    void group (const char* kind, const char* label) { text << kind << ' ' << label << '\n'; }
    void control (const char* kind, const char* label, float init, float min, float max, float step)
    {
        char numbers[128];
        // Nine significant digits keep neighbouring floats apart, so equal text means equal
        // ranges. A float takes at most 15 characters in this form, so the four with their spaces,
        // newline and terminator fit well within the buffer.
        std::snprintf (numbers, sizeof (numbers), " %.9g %.9g %.9g %.9g\n", init, min, max, step);
        text << kind << ' ' << label << numbers;
    }

    void openTabBox (const char* label) override { group ("tab", label); }
    void openHorizontalBox (const char* label) override { group ("hbox", label); }
    void openVerticalBox (const char* label) override { group ("vbox", label); }
    void closeBox() override { text << "close\n"; }
    void addButton (const char* label, FAUSTFLOAT*) override { group ("button", label); }
    void addCheckButton (const char* label, FAUSTFLOAT*) override { group ("checkbox", label); }
    void addVerticalSlider (const char* l, FAUSTFLOAT*, FAUSTFLOAT i, FAUSTFLOAT mn, FAUSTFLOAT mx, FAUSTFLOAT s) override { control ("vslider", l, i, mn, mx, s); }
    void addHorizontalSlider (const char* l, FAUSTFLOAT*, FAUSTFLOAT i, FAUSTFLOAT mn, FAUSTFLOAT mx, FAUSTFLOAT s) override { control ("hslider", l, i, mn, mx, s); }
    void addNumEntry (const char* l, FAUSTFLOAT*, FAUSTFLOAT i, FAUSTFLOAT mn, FAUSTFLOAT mx, FAUSTFLOAT s) override { control ("nentry", l, i, mn, mx, s); }
    // A bargraph has no initial value or step, so zeros fill those two places in the line.
    void addHorizontalBargraph (const char* l, FAUSTFLOAT*, FAUSTFLOAT mn, FAUSTFLOAT mx) override { control ("hbargraph", l, 0, mn, mx, 0); }
    void addVerticalBargraph (const char* l, FAUSTFLOAT*, FAUSTFLOAT mn, FAUSTFLOAT mx) override { control ("vbargraph", l, 0, mn, mx, 0); }
    void addSoundfile (const char* label, const char*, Soundfile**) override { group ("soundfile", label); }
    // The zone pointer is left out here and in the controls above, because the addresses differ
    // between two instances of the same effect.
    void declare (FAUSTFLOAT*, const char* key, const char* value) override { text << "declare " << key << '=' << value << '\n'; }
};

// The map sorts by key, so the order of declarations does not count, and a key declared twice
// keeps its last value.
struct MetaRecorder : public Meta
{
    std::map<std::string, std::string> entries;
    void declare (const char* key, const char* value) override { entries[key] = value; }
};

// libfaust's own compile of the pinned source with the compiler's options.
struct LibfaustCompile
{
    Backend backend;
    // Points to an llvm_dsp_factory or an interpreter_dsp_factory, as backend says. Each cast
    // below depends on the two agreeing. It stays null when the compile fails, with the reason in
    // error.
    void* factory = nullptr;
    std::string error;

    LibfaustCompile (const std::string& source, Backend b) : backend (b)
    {
        const std::vector<std::string> options { "-I", test::libraryDir(), "-ct", "1", "-ftz", "2" };
        // Borrows the characters of the strings in options, which therefore has to stay alive and
        // unchanged until the factory has been created.
        std::vector<const char*> argv;
        for (const auto& o : options)
            argv.push_back (o.c_str());
        const auto pinned = pinLibraryLoads (source, test::libraryDir());

        // Every libfaust call in this struct that creates or deletes something is made under the
        // same lock that faustLock gives out.
        std::lock_guard<std::recursive_mutex> lock (faustLock());
        if (backend == Backend::Compiled)
            factory = createDSPFactoryFromString ("tonquill", pinned, (int) argv.size(), argv.data(), "", error, -1);
        else
            factory = createInterpreterDSPFactoryFromString ("tonquill", pinned, (int) argv.size(), argv.data(), error);
    }

    ~LibfaustCompile()
    {
        std::lock_guard<std::recursive_mutex> lock (faustLock());
        if (factory != nullptr && backend == Backend::Compiled)
            deleteDSPFactory (static_cast<llvm_dsp_factory*> (factory));
        else if (factory != nullptr)
            deleteInterpreterDSPFactory (static_cast<interpreter_dsp_factory*> (factory));
    }

    // Needs a factory that is not null, since the cast pointer is used at once. The instance gets
    // a null first argument and no link to this object, so this object, which deletes the factory,
    // has to outlive it.
    std::unique_ptr<EffectInstance> instance() const
    {
        std::lock_guard<std::recursive_mutex> lock (faustLock());
        ::dsp* dsp = nullptr;
        if (backend == Backend::Compiled)
            dsp = static_cast<llvm_dsp_factory*> (factory)->createDSPInstance();
        else
            dsp = static_cast<interpreter_dsp_factory*> (factory)->createDSPInstance();
        return std::make_unique<EffectInstance> (nullptr, dsp);
    }
};

std::string controlsOf (EffectInstance& instance)
{
    UiRecorder recorder;
    instance.dsp->buildUserInterface (&recorder);
    return recorder.text.str();
}

// The effect's own description; the name of the file the faust command read differs by design.
std::map<std::string, std::string> metadataOf (EffectInstance& instance)
{
    MetaRecorder recorder;
    instance.dsp->metadata (&recorder);
    // Both keys are removed from both sides of the comparison. Erasing a key that was not declared
    // does nothing.
    recorder.entries.erase ("filename");
    recorder.entries.erase ("compile_options");
    return recorder.entries;
}

// Noise at the default settings, then at fixed random knob positions.
std::vector<float> play (EffectInstance& instance)
{
    instance.prepare (48000.0);
    HostState host;
    host.playing = true;
    instance.setHost (host);

    // The fixed seed gives both instances the same noise and knob positions. This holds only while
    // they have equally many parameters, as each one takes a draw from the generator before the
    // second part's noise; the test asserts the counts before it calls play.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<float> output;
    for (int part = 0; part < 2; ++part)
    {
        // The second part goes on with the same instance and no new prepare, so it also covers
        // knobs that move after sound has already passed through.
        if (part == 1)
            for (size_t i = 0; i < instance.params.size(); ++i)
                instance.setNormalised (i, std::uniform_real_distribution<float> (0.0f, 1.0f) (random));

        // 4800 samples at 48000 Hz are 0.1 seconds, so the two parts make up 0.2 seconds.
        std::vector<float> left (4800), right (4800);
        for (size_t i = 0; i < left.size(); ++i)
        {
            left[i] = noise (random);
            right[i] = noise (random);
        }
        const auto [outLeft, outRight] = test::render (instance, left, right, 256);
        // Each part adds its whole left channel and then its whole right one, which helps to place
        // the index printed by a failed comparison.
        output.insert (output.end(), outLeft.begin(), outLeft.end());
        output.insert (output.end(), outRight.begin(), outRight.end());
    }
    return output;
}

struct Source
{
    // Becomes part of the test's name, so it may hold only letters, digits and underscores, and no
    // two sources may share it.
    std::string name;
    std::string text;

    // GoogleTest finds this when it prints a parameter, so a failure shows the short name and not
    // the whole source text.
    friend void PrintTo (const Source& source, std::ostream* out) { *out << source.name; }
};

std::vector<Source> sources()
{
    std::vector<Source> all;
    for (const auto& id : test::catalogueIds())
        all.push_back ({ id, test::embeddedFile (id + ".dsp") });

    // A table, and a sample-rate constant whose last bits decide an integer.
    all.push_back ({ "waveform", test::withStdfaust ("process = par(i, 2, *(rdtable(waveform{0.1, 0.2000001, 0.33333334, 1.0e-7, -2.5e-9}, int(os.phasor(5, 100)))));") });
    // Traced as 2.0833333e-05f times the rate, at 48000 Hz: the full float gives a product that
    // rounds to 1, and int yields 1. Shortened to 2.083333e-05 the product is about 0.9999998, int
    // yields 0, and the remainder has a zero divisor.
    all.push_back ({ "rate_divider", test::withStdfaust ("process = _ * (1000 % int(ma.SR / 48000)), _;") });
    return all;
}

using Case = std::tuple<Source, Backend>;
} // namespace

class CompileParity : public testing::TestWithParam<Case>
{
};

TEST_P (CompileParity, SameControlsMetadataAndAudioAsLibfaust)
{
    const auto& [source, backend] = GetParam();

    // Declared before the instance made from it, so that it is destroyed after it: the factory
    // must not be deleted while that instance still exists.
    LibfaustCompile reference (source.text, backend);
    ASSERT_NE (reference.factory, nullptr) << reference.error;
    auto expected = reference.instance();

    auto built = test::build (source.text, backend);
    ASSERT_TRUE (built) << built.error;
    auto& actual = *built.instance;

    EXPECT_EQ (controlsOf (actual), controlsOf (*expected));
    EXPECT_EQ (metadataOf (actual), metadataOf (*expected));

    // Stops the test on a mismatch, because the loop indexes both lists and play relies on equal
    // counts.
    ASSERT_EQ (actual.params.size(), expected->params.size());
    for (size_t i = 0; i < actual.params.size(); ++i)
    {
        EXPECT_EQ (actual.params[i].name, expected->params[i].name);
        EXPECT_EQ (actual.params[i].kind, expected->params[i].kind);
        EXPECT_EQ (actual.params[i].init, expected->params[i].init);
    }
    // Only the number of host zones is compared, not what they hold.
    EXPECT_EQ (actual.hostZones.size(), expected->hostZones.size());

    const auto got = play (actual);
    const auto want = play (*expected);
    ASSERT_EQ (got.size(), want.size());
    float largest = 0.0f;
    for (size_t i = 0; i < got.size(); ++i)
    {
        // Values that are not finite must turn up at the same places on both sides. They are kept
        // out of the difference, where a NaN would make the figure meaningless.
        ASSERT_EQ (std::isfinite (got[i]), std::isfinite (want[i])) << i;
        if (std::isfinite (got[i]))
            largest = std::max (largest, std::fabs (got[i] - want[i]));
    }

    // Neither back end gives the same bits from one compile to the next: LLVM's fast-math
    // optimisation orders operations differently, and two of libfaust's own compiles of a
    // resonant source were measured 6e-5 apart after these 0.2 seconds.
    EXPECT_LE (largest, 1e-3f);
    // Stored as a property in the test report. The limit above is an EXPECT, so the figure is
    // recorded even when it is exceeded.
    char figure[32];
    std::snprintf (figure, sizeof (figure), "%.3g", largest);
    RecordProperty ("largestDifference", figure);
}

// Makes one test for each pairing of a source with a back end. sources() runs while GoogleTest
// registers the tests, before the first one starts.
INSTANTIATE_TEST_SUITE_P (Sources, CompileParity, testing::Combine (testing::ValuesIn (sources()), testing::ValuesIn (test::bothBackends())),
                          [] (const testing::TestParamInfo<Case>& info)
                          {
                              return std::get<0> (info.param).name + "_" + backendName (std::get<1> (info.param));
                          });
