/*
 * Checks how the controls described by a Faust dsp become knobs and host inputs, how knob
 * positions turn into values and text, and how the host's transport is advanced and written into
 * the dsp. Many tests hand a lambda to collect(), which wraps it in a ScriptedDsp; building the
 * EffectInstance runs the lambda as the user interface, and the test then reads params, zones and
 * hostZones. The cells belong to the ScriptedDsp, so a captured zone pointer is good only as long
 * as that object. The mapping tests need no dsp and use ParamInfo values filled in by hand. The
 * last tests compile Faust source on both back ends.
 */
#include "TestSupport.h"

#include <faust/dsp/dsp.h>
#include <faust/gui/UI.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <regex>

using namespace tonquill;
using tonquill::test::bothBackends;
using tonquill::test::build;
using tonquill::test::withStdfaust;

namespace
{
using Declarations = std::vector<std::pair<std::string, std::string>>;

// A dsp whose user interface is whatever the test describes; it computes nothing.
class ScriptedDsp : public ::dsp
{
public:
    using Script = std::function<void (UI&, ScriptedDsp&)>;

    explicit ScriptedDsp (Script s) : script (std::move (s)) {}

    // Gives a control its own float. The address identifies the control: declare() calls and the
    // widget added after them are tied together by it.
    float* cell (float value = 0.0f)
    {
        cells.push_back (value);
        return &cells.back();
    }

    float* slider (UI& ui, const char* label, float init, float min, float max, float step, const Declarations& declared = {})
    {
        auto* zone = cell (init);
        // Metadata goes out before the widget, as in Faust's generated code, and in the order
        // given, so a repeated key reaches the collector twice.
        for (const auto& [key, value] : declared)
            ui.declare (zone, key.c_str(), value.c_str());
        ui.addHorizontalSlider (label, zone, init, min, max, step);
        return zone;
    }

    int getNumInputs() override { return 2; }
    int getNumOutputs() override { return 2; }
    // The script also gets this object, so that it can make its cells here while it describes the
    // controls.
    void buildUserInterface (UI* ui) override { script (*ui, *this); }
    int getSampleRate() override { return rate; }
    // Only the rate is kept, which lets a test see what prepare() passed on.
    void init (int sampleRate) override { rate = sampleRate; }
    void instanceInit (int sampleRate) override { rate = sampleRate; }
    void instanceConstants (int) override {}
    // Resets nothing: the start values come from cell(), so a test reads what slider() or the
    // instance wrote.
    void instanceResetUserInterface() override {}
    void instanceClear() override {}
    ::dsp* clone() override { return nullptr; }
    void metadata (Meta*) override {}
    void compute (int, FAUSTFLOAT**, FAUSTFLOAT**) override {}

    // A deque, because push_back leaves the addresses of its elements alone. In a vector, growth
    // would leave the zones handed out earlier dangling.
    std::deque<float> cells;
    int rate = 0;

private:
    Script script;
};

// The controls have been collected when this returns. The dsp keeps the script, so locals captured
// by reference should be declared before the instance, to outlive it.
std::unique_ptr<EffectInstance> collect (ScriptedDsp::Script script)
{
    return std::make_unique<EffectInstance> (nullptr, new ScriptedDsp (std::move (script)));
}

// One slider with the given declarations.
ParamInfo oneSlider (float min, float max, const Declarations& declared, float init = 0.0f, float step = 0.0f)
{
    auto instance = collect ([&] (UI& ui, ScriptedDsp& d) { d.slider (ui, "x", init, min, max, step, declared); });
    // EXPECT, because ASSERT can't be used in a function that returns a value. The next line
    // therefore has to cope with an empty list itself.
    EXPECT_EQ (instance->params.size(), 1u);
    return instance->params.empty() ? ParamInfo() : instance->params[0];
}

// Leaves kind at ParamInfo's default; the two helpers below set it afterwards.
ParamInfo continuous (float min, float max, float step = 0.0f, bool log = false)
{
    ParamInfo p;
    p.min = min;
    p.max = max;
    p.step = step;
    p.log = log;
    return p;
}

ParamInfo withChoices (std::vector<float> values)
{
    // The range is fixed at 0 to 10 and not taken from the values. The cases with a single choice
    // depend on this, as they show whether the range or the choice is used.
    ParamInfo p = continuous (0.0f, 10.0f);
    p.kind = ParamKind::Menu;
    for (size_t i = 0; i < values.size(); ++i)
        p.choices.push_back ({ "c" + std::to_string (i), values[i] });
    return p;
}

ParamInfo toggleParam()
{
    ParamInfo p = continuous (0.0f, 1.0f, 1.0f);
    p.toggle = true;
    p.kind = ParamKind::Toggle;
    return p;
}

// Flattens the choices into pairs, so that one EXPECT_EQ compares labels, values, order and count.
std::vector<std::pair<std::string, float>> labelsAndValues (const ParamInfo& p)
{
    std::vector<std::pair<std::string, float>> out;
    for (const auto& c : p.choices)
        out.push_back ({ c.label, c.value });
    return out;
}

const float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

// Collecting the controls.

TEST (Controls, LabelsAreCleaned)
{
    // A group runs from a bracket to the first closing one, so "a[b[c]d]" loses "[b[c]" and leaves
    // "ad]". A bracket without its partner stays as text. The space before a removed group at the
    // end goes too, but a leading space or a trailing tab stays. Where no text is left, and for
    // "0x00" or a null pointer, the name is "Knob".
    const std::vector<std::pair<const char*, std::string>> cases {
        { "gain [unit:dB]", "gain" },
        { "[style:knob]", "Knob" },
        { "   ", "Knob" },
        { "", "Knob" },
        { "0x00", "Knob" },
        { nullptr, "Knob" },
        { " lead", " lead" },
        { "cut\t", "cut\t" },
        { "a [b", "a [b" },
        { "a[x]b[y]c", "abc" },
        { "a[b]]", "a]" },
        { "x]y", "x]y" },
        { "[1]mix[2] [3]", "mix" },
        { "a[b[c]d]", "ad]" },
    };

    auto instance = collect ([&] (UI& ui, ScriptedDsp& d)
    {
        for (const auto& c : cases)
            ui.addHorizontalSlider (c.first, d.cell(), 0, 0, 1, 0);
    });

    // ASSERT, since the loop below indexes params by case and would read past the end if a control
    // were missing.
    ASSERT_EQ (instance->params.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (instance->params[i].name, cases[i].second) << (cases[i].first != nullptr ? cases[i].first : "(null)");
}

TEST (Controls, KindsAndRangesAsDeclared)
{
    float* cells[6] = {};
    auto instance = collect ([&] (UI& ui, ScriptedDsp& d)
    {
        ui.openVerticalBox ("group");
        ui.addButton ("press", cells[0] = d.cell());
        ui.addCheckButton ("hold", cells[1] = d.cell());
        ui.addVerticalSlider ("v", cells[2] = d.cell(), 2, 1, 3, 0.5f);
        ui.addHorizontalSlider ("h", cells[3] = d.cell(), -4, -10, 10, 0);
        ui.addNumEntry ("n", cells[4] = d.cell(), 5, 0, 9, 1);
        // Bargraphs display values and take no input, so they get neither a param nor a zone.
        // Eight widgets make six params, and the unnamed checkbox added after the meters lands at
        // index 5.
        ui.addHorizontalBargraph ("meter", d.cell(), 0, 1);
        ui.addVerticalBargraph ("meter2", d.cell(), 0, 1);
        ui.addCheckButton ("", cells[5] = d.cell());
        ui.closeBox();
    });

    const auto& p = instance->params;
    ASSERT_EQ (p.size(), 6u);
    // zones runs parallel to params: the same index must give the knob and the float it writes to.
    ASSERT_EQ (instance->zones.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (instance->zones[i], cells[i]);

    // Faust passes no range for buttons and checkboxes, so the collector has to supply 0 to 1 in
    // steps of 1 itself.
    for (const size_t i : { 0, 1, 5 })
    {
        EXPECT_TRUE (p[i].toggle);
        EXPECT_EQ (p[i].kind, ParamKind::Toggle);
        EXPECT_EQ (p[i].min, 0.0f);
        EXPECT_EQ (p[i].max, 1.0f);
        EXPECT_EQ (p[i].init, 0.0f);
        EXPECT_EQ (p[i].step, 1.0f);
    }
    EXPECT_EQ (p[0].name, "press");
    EXPECT_EQ (p[5].name, "Knob");

    // Each row is init, min, max, step. The three sliders follow the two toggles, hence the offset
    // of 2 below.
    const std::vector<std::array<float, 4>> ranges { { 2, 1, 3, 0.5f }, { -4, -10, 10, 0 }, { 5, 0, 9, 1 } };
    for (size_t i = 0; i < ranges.size(); ++i)
    {
        const auto& c = p[i + 2];
        EXPECT_FALSE (c.toggle);
        EXPECT_FALSE (c.log);
        EXPECT_EQ (c.kind, ParamKind::Continuous);
        EXPECT_TRUE (c.unit.empty());
        EXPECT_TRUE (c.choices.empty());
        EXPECT_EQ ((std::array<float, 4> { c.init, c.min, c.max, c.step }), ranges[i]);
    }
    EXPECT_TRUE (instance->hostZones.empty());
    EXPECT_FALSE (instance->needsSoundfile);
}

TEST (Controls, HostInputsTakeNoKnob)
{
    float* beat = nullptr;
    float* knob = nullptr;
    auto instance = collect ([&] (UI& ui, ScriptedDsp& d)
    {
        d.slider (ui, "tempo", 120, 20, 300, 0, { { "tql", "bpm" } });
        beat = d.slider (ui, "pos", 0, 0, 48, 0, { { "unit", "q" }, { "tql", "beat" } });
        d.slider (ui, "bb", 0, 0, 16, 0, { { "tql", "barbeat" } });
        d.slider (ui, "bl", 4, 1, 16, 0, { { "tql", "barlength" } });
        d.slider (ui, "run", 0, 0, 1, 0, { { "tql", "playing" } });
        // A tql name that isn't known, also when only its case differs, makes no host input but
        // still takes the control off the knobs. In the next slider the unknown "tempo" comes
        // first and the later "bpm" doesn't bring it back. So eight sliders give five host inputs,
        // one knob and two that are neither.
        d.slider (ui, "gone", 0, 0, 1, 0, { { "tql", "BPM" } });
        d.slider (ui, "gone too", 0, 0, 1, 0, { { "tql", "tempo" }, { "tql", "bpm" } });
        knob = d.slider (ui, "knob", 0, 0, 1, 0);
    });

    ASSERT_EQ (instance->params.size(), 1u);
    EXPECT_EQ (instance->params[0].name, "knob");
    EXPECT_EQ (instance->zones[0], knob);

    using K = EffectInstance::HostInput;
    ASSERT_EQ (instance->hostZones.size(), 5u);
    const std::vector<K> kinds { K::Bpm, K::Beat, K::BarBeat, K::BarLength, K::Playing };
    for (size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ (instance->hostZones[i].kind, kinds[i]);
    EXPECT_EQ (instance->hostZones[1].zone, beat);
    // The slider's range is kept with the host input, because setHost() limits what it writes to
    // that range.
    EXPECT_EQ (instance->hostZones[0].min, 20.0f);
    EXPECT_EQ (instance->hostZones[0].max, 300.0f);
}

TEST (Controls, UnitAndLogScale)
{
    EXPECT_EQ (oneSlider (20, 20000, { { "unit", "Hz" } }).unit, "Hz");
    // A repeated key overwrites: the last unit counts.
    EXPECT_EQ (oneSlider (20, 20000, { { "unit", "Hz" }, { "unit", "kHz" } }).unit, "kHz");

    EXPECT_TRUE (oneSlider (20, 20000, { { "scale", "log" } }).log);
    // A log scale needs a minimum above zero, since the logarithm of 0 or -1 can't be mapped. Such
    // a slider falls back to linear. The value must also match "log" exactly, including case.
    EXPECT_FALSE (oneSlider (0, 1, { { "scale", "log" } }).log);
    EXPECT_FALSE (oneSlider (-1, 1, { { "scale", "log" } }).log);
    EXPECT_FALSE (oneSlider (20, 20000, { { "scale", "exp" } }).log);
    EXPECT_FALSE (oneSlider (20, 20000, { { "scale", "Log" } }).log);
    EXPECT_FALSE (oneSlider (20, 20000, { { "colour", "red" } }).log);
}

TEST (Controls, DeclarationsBelongToTheirOwnCell)
{
    auto instance = collect ([&] (UI& ui, ScriptedDsp& d)
    {
        // Faust uses a null zone for metadata that belongs to a group. It must not spill over to
        // the next control: "a" would otherwise turn into a tempo input and disappear from params.
        ui.declare (nullptr, "unit", "dB");
        ui.declare (nullptr, "tql", "bpm");
        d.slider (ui, "a", 0, 1, 10, 0, { { "unit", "ms" } });
        d.slider (ui, "b", 0, 1, 10, 0);
        auto* c = d.cell();
        // A null key or a null value is ignored, and the slider on that cell is still collected.
        ui.declare (c, nullptr, "x");
        ui.declare (c, "unit", nullptr);
        ui.addHorizontalSlider ("c", c, 0, 1, 10, 0);
    });

    ASSERT_EQ (instance->params.size(), 3u);
    EXPECT_EQ (instance->params[0].unit, "ms");
    EXPECT_EQ (instance->params[1].unit, "");
    EXPECT_EQ (instance->params[2].unit, "");
    EXPECT_TRUE (instance->hostZones.empty());
}

TEST (Controls, MenusRadiosAndNotes)
{
    auto p = oneSlider (0, 2, { { "style", "radio{'Low':0;'Mid':1;'High':2}" } });
    EXPECT_EQ (p.kind, ParamKind::Radio);
    EXPECT_EQ (labelsAndValues (p), (std::vector<std::pair<std::string, float>> { { "Low", 0 }, { "Mid", 1 }, { "High", 2 } }));

    // Radio buttons are kept for up to five entries; with a sixth the same style becomes a menu. A
    // menu stays a menu even with two entries.
    EXPECT_EQ (oneSlider (0, 5, { { "style", "radio{'a':0;'b':1;'c':2;'d':3;'e':4}" } }).kind, ParamKind::Radio);
    EXPECT_EQ (oneSlider (0, 5, { { "style", "radio{'a':0;'b':1;'c':2;'d':3;'e':4;'f':5}" } }).kind, ParamKind::Menu);
    EXPECT_EQ (oneSlider (0, 5, { { "style", "menu{'a':0;'b':1}" } }).kind, ParamKind::Menu);

    // Fewer than two entries, or neither menu nor radio: stays continuous.
    for (const char* style : { "menu{'only':1}", "menu{}", "knob", "slider{'a':0;'b':1}", "Menu{'a':0;'b':1}" })
    {
        p = oneSlider (0, 5, { { "style", style } });
        EXPECT_EQ (p.kind, ParamKind::Continuous) << style;
        EXPECT_TRUE (p.choices.empty()) << style;
    }

    // Values outside the range are pulled into it.
    p = oneSlider (0, 2, { { "style", "menu{'a':-1;'b':1;'c':5}" } });
    EXPECT_EQ (labelsAndValues (p), (std::vector<std::pair<std::string, float>> { { "a", 0 }, { "b", 1 }, { "c", 2 } }));

    // A note control gets one choice per whole number in its range: 0 to 11 gives twelve names
    // from C to B, and 0 to 5 below stops at 5.
    p = oneSlider (0, 11, { { "control", "note" } });
    EXPECT_EQ (p.kind, ParamKind::Note);
    ASSERT_EQ (p.choices.size(), 12u);
    const char* names[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    for (size_t i = 0; i < 12; ++i)
    {
        EXPECT_EQ (p.choices[i].label, names[i]);
        EXPECT_EQ (p.choices[i].value, static_cast<float> (i));
    }
    EXPECT_EQ (oneSlider (0, 5, { { "control", "note" } }).choices.back().value, 5.0f);
    EXPECT_EQ (oneSlider (0, 11, { { "control", "notes" } }).kind, ParamKind::Continuous);

    // The later declaration wins.
    p = oneSlider (0, 11, { { "control", "note" }, { "style", "menu{'x':1;'y':2}" } });
    EXPECT_EQ (p.kind, ParamKind::Menu);
    EXPECT_EQ (p.choices.size(), 2u);
}

TEST (Controls, TogglesIgnoreStylesAndNotes)
{
    auto instance = collect ([&] (UI& ui, ScriptedDsp& d)
    {
        // The declarations arrive before the widget, when it isn't yet known that this is a
        // toggle. The collector has to drop the style and the note once the checkbox is added, but
        // keep the unit.
        auto* a = d.cell();
        ui.declare (a, "style", "menu{'a':0;'b':1}");
        ui.declare (a, "control", "note");
        ui.declare (a, "unit", "on");
        ui.addCheckButton ("t", a);
    });
    ASSERT_EQ (instance->params.size(), 1u);
    EXPECT_EQ (instance->params[0].kind, ParamKind::Toggle);
    EXPECT_TRUE (instance->params[0].choices.empty());
    EXPECT_EQ (instance->params[0].unit, "on");
}

TEST (Controls, MenuEntriesAreReadLikeTheEntryPattern)
{
    // The reference for the parser: a quoted label with no quote inside it, a colon with optional
    // white space around it, then a run of number characters. Expected entries are computed with
    // it, so a new style only needs a line in the list.
    const std::regex entry (R"re('([^']*)'\s*:\s*([-+0-9.eE]+))re");
    // Separators and the closing brace don't matter to the pattern, and a failed match starts
    // again one character later. For 'it's':1 the try at the first quote finds an s where the
    // colon should be; the try at the second quote succeeds and gives the label "s" with value 1.
    const std::vector<std::string> styles {
        "menu{'a':1;'b':2}",
        "menu{ 'a' : -1.5e1 ;\t'b'\n:\n+3 ; 'c':.25 }",
        "radio{'x':1 'y':2}",
        "menu{'a''b':1;'c':2}",
        "menu{'':1;' ':2}",
        "menu{'it's':1;'ok':2}",
        "menu{'a':1;b:2;'c':3}",
        "menu{'a'x:1;'b':2;'c':3",
        "menu{'a':1}'b':2",
        "menu{'a;b':1;'c:d':2}",
        "menu{'a':1e3;'b':2E-1}",
        "menu{'''a':1;'b':2}",
    };

    for (const auto& style : styles)
    {
        std::vector<std::pair<std::string, float>> expected;
        // std::stof throws on text it can't read, so the styles above must hold readable numbers.
        // Malformed ones belong in the next test.
        for (std::sregex_iterator it (style.begin(), style.end(), entry), end; it != end; ++it)
            expected.push_back ({ (*it)[1].str(), std::stof ((*it)[2].str()) });

        // The range is wide enough that no value is clamped; the list runs from -15 to 1000. A
        // narrower one would make the result differ from the pattern.
        auto p = oneSlider (-100, 10000, { { "style", style } });
        if (expected.size() < 2)
            EXPECT_TRUE (p.choices.empty()) << style;
        else
            EXPECT_EQ (labelsAndValues (p), expected) << style;
    }
}

TEST (Controls, BadMenuEntriesAreSkippedSafely)
{
    // Each of the first five values consists of characters the pattern accepts but isn't a usable
    // float: no digits, too large, or with text left over, as in 1.2.3. Only that entry is
    // dropped, and reading goes on with the next.
    auto p = oneSlider (-10, 10, { { "style", "menu{'a':e;'b':--;'c':1e99;'d':1.2.3;'e':+-1;'f':1;'g':2}" } });
    EXPECT_EQ (labelsAndValues (p), (std::vector<std::pair<std::string, float>> { { "f", 1 }, { "g", 2 } }));

    // The lone dot is dropped, which leaves one entry. That is below the minimum of two, so there
    // is no menu at all.
    EXPECT_TRUE (oneSlider (-10, 10, { { "style", "menu{'a':.;'b':1}" } }).choices.empty());

    // A label far longer than any real one.
    const std::string longLabel (1000000, 'x');
    // A matcher that recurses once per character could run out of stack on a label of a million
    // characters.
    p = oneSlider (0, 2, { { "style", "menu{'" + longLabel + "':1;'b':2}" } });
    ASSERT_EQ (p.choices.size(), 2u);
    EXPECT_EQ (p.choices[0].label.size(), longLabel.size());
}

TEST (Controls, SoundfilesAreNoted)
{
    auto instance = collect ([&] (UI& ui, ScriptedDsp&)
    {
        // The slot is a local of the lambda, so its address is good only during the call. The
        // instance has to raise its flag and add no knob.
        Soundfile* sf = nullptr;
        ui.addSoundfile ("s", "{'x.wav'}", &sf);
    });
    EXPECT_TRUE (instance->needsSoundfile);
    EXPECT_TRUE (instance->params.empty());
}

// Knob mapping and value text.

TEST (ParamInfo, ValueFromNormalised)
{
    struct Case
    {
        ParamInfo p;
        float v;
        float expected;
    };
    // Steps count from the minimum and halves round up: -10 to 10 in steps of 4 at 0.5 is 2.5
    // steps, so 3, giving 2. The maximum may be out of reach: 0 to 10 in steps of 3 ends at 9. NaN
    // counts as position 0, and a reversed range gives its minimum. Three choices use round(v *
    // 2), so 0.24 picks the first and 0.25 the second. A single choice is no choice: the plain
    // range applies and 0.5 gives 5, not 7.
    const std::vector<Case> cases {
        { continuous (0, 10), 0.25f, 2.5f },
        { continuous (0, 10), -1.0f, 0.0f },
        { continuous (0, 10), 2.0f, 10.0f },
        { continuous (0, 10), notANumber, 0.0f },
        { continuous (0, 10, 3), 0.5f, 6.0f },
        { continuous (0, 10, 3), 1.0f, 9.0f },
        { continuous (-10, 10, 4), 0.5f, 2.0f },
        { continuous (0, 1, 0.25f), 0.374f, 0.25f },
        { continuous (0, 1, 0.25f), 0.376f, 0.5f },
        { continuous (20, 20000, 0, true), 0.0f, 20.0f },
        { continuous (20, 20000, 0, true), 1.0f, 20000.0f },
        { continuous (10, 1, 0), 0.5f, 10.0f },
        { toggleParam(), 0.49f, 0.0f },
        { toggleParam(), 0.5f, 1.0f },
        { withChoices ({ 1, 4, 9 }), 0.0f, 1.0f },
        { withChoices ({ 1, 4, 9 }), 0.24f, 1.0f },
        { withChoices ({ 1, 4, 9 }), 0.25f, 4.0f },
        { withChoices ({ 1, 4, 9 }), 0.75f, 9.0f },
        { withChoices ({ 1, 4, 9 }), notANumber, 1.0f },
        { withChoices ({ 7 }), 0.5f, 5.0f },
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_FLOAT_EQ (cases[i].p.valueFromNormalised (cases[i].v), cases[i].expected) << "case " << i;

    // The middle of a log scale is the geometric mean: sqrt(20 * 20000) = 632.456.
    EXPECT_NEAR (continuous (20, 20000, 0, true).valueFromNormalised (0.5f), 632.456f, 0.01f);

    // A log scale cannot reach a negative maximum: never a NaN for the dsp.
    const auto broken = continuous (1, -5, 0, true);
    for (const float v : { 0.0f, 0.3f, 1.0f })
        EXPECT_FALSE (std::isnan (broken.valueFromNormalised (v)));
}

TEST (ParamInfo, NormalisedFromValue)
{
    struct Case
    {
        ParamInfo p;
        float x;
        float expected;
    };
    // The inverse mapping. An empty or reversed range gives 0 instead of dividing by its width.
    // Choices go by the nearest value: 4.2 is closest to 4, index 1 of 0 to 2, so 0.5. At equal
    // distance the earlier one wins, so 2 between 1 and 3 gives 0.
    const std::vector<Case> cases {
        { continuous (0, 10), 2.5f, 0.25f },
        { continuous (0, 10), -3.0f, 0.0f },
        { continuous (0, 10), 30.0f, 1.0f },
        { continuous (0, 10), notANumber, 0.0f },
        { continuous (5, 5), 5.0f, 0.0f },
        { continuous (10, 1), 5.0f, 0.0f },
        { continuous (20, 20000, 0, true), 632.456f, 0.5f },
        { continuous (20, 20000, 0, true), 1.0f, 0.0f },
        { continuous (20, 20000, 0, true), 1e9f, 1.0f },
        { toggleParam(), 0.7f, 1.0f },
        { toggleParam(), 0.2f, 0.0f },
        { withChoices ({ 1, 4, 9 }), 4.2f, 0.5f },
        { withChoices ({ 1, 4, 9 }), 100.0f, 1.0f },
        { withChoices ({ 1, 3, 5 }), 2.0f, 0.0f },
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_NEAR (cases[i].p.normalisedFromValue (cases[i].x), cases[i].expected, 1e-5f) << "case " << i;
}

TEST (ParamInfo, ValueText)
{
    auto withUnit = continuous (20, 20000);
    withUnit.unit = "Hz";
    struct Case
    {
        ParamInfo p;
        float x;
        std::string expected;
    };
    // Decimals shrink as the number grows: 1.2345 shows two, 12.345 one, 123.456 none. A coarse
    // step lowers this further, so a step of 0.5 allows one and a step of 1 none, but a fine step
    // adds none: 12.3456 stays "12.3". For choices the nearest label is shown: 6.4 is 2.4 from 4
    // and 2.6 from 9, so "c1". The last case needs room for 31 digits.
    const std::vector<Case> cases {
        { continuous (0, 1000), 123.456f, "123" },
        { continuous (0, 1000), -150.4f, "-150" },
        { continuous (0, 100), 12.345f, "12.3" },
        { continuous (0, 10), 1.2345f, "1.23" },
        { continuous (0, 10, 0.5f), 3.14159f, "3.1" },
        { continuous (0, 10, 0.1f), 3.14159f, "3.1" },
        { continuous (0, 10, 0.01f), 3.14159f, "3.14" },
        { continuous (0, 10, 1), 3.6f, "4" },
        { continuous (0, 100, 0.001f), 12.3456f, "12.3" },
        { withUnit, 440.0f, "440 Hz" },
        { withUnit, 2.5f, "2.50 Hz" },
        { toggleParam(), 0.5f, "On" },
        { toggleParam(), 0.4f, "Off" },
        { withChoices ({ 1, 4, 9 }), 6.4f, "c1" },
        { withChoices ({ 1, 3 }), 2.0f, "c0" },
        { withChoices ({ 7 }), 0.0f, "c0" },
        { continuous (0, 1e30f), 1e30f, "1000000015047466219876688855040" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.p.valueText (c.x), c.expected) << c.x;
}

TEST (ParamInfo, ChoiceIndexAndPosition)
{
    const auto p = withChoices ({ 0, 1, 2, 3, 4 });
    // The index is round(v * 4) for five choices: 0.124 gives 0.496 and so 0, 0.125 gives 0.5 and
    // so 1. Positions outside 0 to 1 are held at the ends, and NaN gives 0.
    const std::vector<std::pair<float, int>> indices { { 0.0f, 0 }, { 0.124f, 0 }, { 0.125f, 1 }, { 0.5f, 2 }, { 1.0f, 4 }, { 7.0f, 4 }, { -1.0f, 0 }, { notANumber, 0 } };
    for (const auto& [v, index] : indices)
        EXPECT_EQ (p.choiceIndex (v), index) << v;

    // The position is the index divided by the count minus one, so 3 / 4 = 0.75. An index past the
    // end counts as the last.
    EXPECT_FLOAT_EQ (p.normalisedForChoice (0), 0.0f);
    EXPECT_FLOAT_EQ (p.normalisedForChoice (3), 0.75f);
    EXPECT_FLOAT_EQ (p.normalisedForChoice (99), 1.0f);

    // With one choice the count minus one is zero, so it must not be used as a divisor; the answer
    // is 0. The same goes for no choices.
    EXPECT_EQ (withChoices ({ 3 }).choiceIndex (0.9f), 0);
    EXPECT_FLOAT_EQ (withChoices ({ 3 }).normalisedForChoice (1), 0.0f);
    EXPECT_EQ (continuous (0, 1).choiceIndex (0.9f), 0);
}

// Host transport.

TEST (HostState, AdvancedBy)
{
    HostState s;
    s.bpm = 120.0;
    s.ppq = 7.5;
    s.barStartPpq = 6.0;
    s.timeSigNum = 3;
    s.timeSigDen = 4;

    // Half a quarter note: still in the bar.
    auto next = s.advancedBy (12000, 48000.0);
    // At 120 bpm a second is 2 quarter notes, so 12000 samples at 48000 Hz add 0.5. A 3/4 bar is 3
    // quarter notes long, here from 6 to 9.
    EXPECT_DOUBLE_EQ (next.ppq, 8.0);
    EXPECT_DOUBLE_EQ (next.barStartPpq, 6.0);

    // Across the bar line at 9.
    next = s.advancedBy (48000, 48000.0);
    EXPECT_DOUBLE_EQ (next.ppq, 9.5);
    EXPECT_DOUBLE_EQ (next.barStartPpq, 9.0);

    // Many bars at once.
    next = s.advancedBy (48000 * 100, 48000.0);
    EXPECT_DOUBLE_EQ (next.ppq, 207.5);
    // 201.5 quarter notes after 6 are 67 whole bars of 3, so the bar starts at 6 + 201 = 207.
    EXPECT_DOUBLE_EQ (next.barStartPpq, 207.0);

    // Backwards never moves the bar start back.
    next = s.advancedBy (-48000, 48000.0);
    EXPECT_DOUBLE_EQ (next.ppq, 5.5);
    EXPECT_DOUBLE_EQ (next.barStartPpq, 6.0);

    // Time signatures below 2 count as 1: 0/0 is a bar of 4.
    s.timeSigNum = 0;
    s.timeSigDen = -3;
    next = s.advancedBy (0, 48000.0);
    EXPECT_DOUBLE_EQ (next.barStartPpq, 6.0);
    s.ppq = 10.0;
    // Exactly one bar of 4 after 6: a position on the bar line already belongs to the new bar.
    EXPECT_DOUBLE_EQ (s.advancedBy (0, 48000.0).barStartPpq, 10.0);

    // A sample rate below 1 counts as 1.
    s.ppq = 0.0;
    s.barStartPpq = 0.0;
    // One sample at 1 Hz lasts a second, which is 2 quarter notes at 120 bpm.
    EXPECT_DOUBLE_EQ (s.advancedBy (1, 0.0).ppq, 2.0);
}

TEST (HostState, FarPositionsReturnPromptly)
{
    HostState s;
    // Doubles are 16 apart at this size, so adding a bar of 4 would change nothing. A loop that
    // steps bar by bar would never arrive; the bar count has to be calculated.
    s.ppq = 1e17;
    s.barStartPpq = 0.0;
    const auto next = s.advancedBy (256, 48000.0);
    EXPECT_LE (next.barStartPpq, next.ppq);
    EXPECT_GT (next.barStartPpq, 0.9e17);

    s.ppq = std::numeric_limits<double>::infinity();
    // An infinite position has no bar, so the old bar start is kept instead of becoming NaN or
    // infinite.
    EXPECT_EQ (s.advancedBy (256, 48000.0).barStartPpq, 0.0);
}

TEST (HostState, SetHostFillsEachInput)
{
    float* cells[6] = {};
    auto instance = collect ([&] (UI& ui, ScriptedDsp& d)
    {
        cells[0] = d.slider (ui, "a", 0, 0, 1000, 0, { { "tql", "bpm" } });
        cells[1] = d.slider (ui, "b", 0, 0, 48, 0, { { "tql", "beat" } });
        cells[2] = d.slider (ui, "c", 0, 0, 16, 0, { { "tql", "barbeat" } });
        cells[3] = d.slider (ui, "d", 0, 0, 16, 0, { { "tql", "barlength" } });
        cells[4] = d.slider (ui, "e", 0, 0, 1, 0, { { "tql", "playing" } });
        // A second tempo input with a narrower range: each input is limited to its own slider's
        // range, so 250 bpm arrives as 250 in the first and 200 here.
        cells[5] = d.slider (ui, "f", 0, 60, 200, 0, { { "tql", "bpm" } });
    });

    HostState h;
    h.bpm = 250.0;
    h.ppq = 7.5;
    h.barStartPpq = 6.0;
    h.timeSigNum = 3;
    h.timeSigDen = 4;
    h.playing = true;
    instance->setHost (h);
    EXPECT_FLOAT_EQ (*cells[0], 250.0f);
    EXPECT_FLOAT_EQ (*cells[1], 7.5f);
    // The position in the bar is 7.5 - 6 = 1.5, and the bar length in quarter notes is 3 * 4 / 4 =
    // 3.
    EXPECT_FLOAT_EQ (*cells[2], 1.5f);
    EXPECT_FLOAT_EQ (*cells[3], 3.0f);
    EXPECT_FLOAT_EQ (*cells[4], 1.0f);
    EXPECT_FLOAT_EQ (*cells[5], 200.0f);

    // Wrapped every 48 quarter notes, also below zero; a position before the bar start is 0 in the bar.
    h.ppq = 100.25;
    h.barStartPpq = 101.0;
    h.playing = false;
    h.bpm = 30.0;
    instance->setHost (h);
    // 100.25 - 2 * 48 = 4.25.
    EXPECT_FLOAT_EQ (*cells[1], 4.25f);
    EXPECT_FLOAT_EQ (*cells[2], 0.0f);
    EXPECT_FLOAT_EQ (*cells[4], 0.0f);
    EXPECT_FLOAT_EQ (*cells[5], 60.0f);

    h.ppq = -1.0;
    h.barStartPpq = -4.0;
    h.timeSigNum = 7;
    h.timeSigDen = 8;
    instance->setHost (h);
    // -1 wraps up to 47, where a plain remainder would stay negative. The bar values follow as -1
    // + 4 = 3 and 7 * 4 / 8 = 3.5.
    EXPECT_FLOAT_EQ (*cells[1], 47.0f);
    EXPECT_FLOAT_EQ (*cells[2], 3.0f);
    EXPECT_FLOAT_EQ (*cells[3], 3.5f);

    h.bpm = std::numeric_limits<double>::quiet_NaN();
    instance->setHost (h);
    // A NaN tempo is written as each input's minimum, so it never reaches the dsp.
    EXPECT_FLOAT_EQ (*cells[0], 0.0f);
    EXPECT_FLOAT_EQ (*cells[5], 60.0f);

    // From 0.5 up the inputs take their maximum, below that their minimum.
    instance->setHostExtremes (0.5f);
    EXPECT_FLOAT_EQ (*cells[0], 1000.0f);
    EXPECT_FLOAT_EQ (*cells[5], 200.0f);
    instance->setHostExtremes (0.49f);
    EXPECT_FLOAT_EQ (*cells[1], 0.0f);
    EXPECT_FLOAT_EQ (*cells[5], 60.0f);
}

TEST (EffectInstance, SetNormalisedWritesTheMappedValue)
{
    float* cells[2] = {};
    ScriptedDsp* scripted = nullptr;
    auto instance = collect ([&] (UI& ui, ScriptedDsp& d)
    {
        scripted = &d;
        cells[0] = d.slider (ui, "a", 0, 0, 10, 3);
        cells[1] = d.slider (ui, "b", 0, 20, 20000, 0, { { "scale", "log" } });
    });

    instance->setNormalised (0, 0.5f);
    instance->setNormalised (1, 0.5f);
    // There are only two params, so index 2 must be ignored.
    instance->setNormalised (2, 1.0f);
    EXPECT_FLOAT_EQ (*cells[0], 6.0f);
    EXPECT_NEAR (*cells[1], 632.456f, 0.01f);

    // The rate is cut to a whole number; rounding would give 44101.
    instance->prepare (44100.9);
    EXPECT_EQ (scripted->rate, 44100);
}

// Real effects on both back ends.

TEST (EffectInstance, ControlsDriveARealEffect)
{
    const auto source = withStdfaust (
        "gain = hslider(\"zeta gain [unit:dB]\", -6, -60, 0, 1) : ba.db2linear;\n"
        "mode = nentry(\"alpha mode [style:menu{'off':0;'half':0.5;'full':1}]\", 1, 0, 1, 0.5);\n"
        "on = checkbox(\"on\");\n"
        "tempo = hslider(\"t [tql:bpm]\", 120, 20, 300, 0);\n"
        "process = *(gain * mode * on), +(tempo);");

    for (const auto backend : bothBackends())
    {
        auto b = build (source, backend);
        ASSERT_TRUE (b) << backendName (backend) << ": " << b.error;
        auto& inst = *b.instance;
        ASSERT_EQ (inst.params.size(), 3u);
        ASSERT_EQ (inst.hostZones.size(), 1u);

        // Looked up by name, because libfaust decides the order in which the widgets arrive and it
        // need not be that of the source.
        auto indexOf = [&] (const std::string& name)
        {
            for (size_t i = 0; i < inst.params.size(); ++i)
                if (inst.params[i].name == name)
                    return i;
            ADD_FAILURE() << "no control " << name;
            return size_t (0);
        };
        const size_t gain = indexOf ("zeta gain"), mode = indexOf ("alpha mode"), on = indexOf ("on");
        EXPECT_EQ (inst.params[gain].unit, "dB");
        EXPECT_EQ (inst.params[gain].init, -6.0f);
        EXPECT_EQ (inst.params[mode].kind, ParamKind::Menu);
        EXPECT_EQ (inst.params[mode].choices.size(), 3u);
        EXPECT_EQ (inst.params[on].kind, ParamKind::Toggle);

        // The top of the gain range is 0 dB, a factor of 1. The middle of three menu entries is
        // 0.5, and the checkbox is 1.
        inst.setNormalised (gain, 1.0f);
        inst.setNormalised (mode, 0.5f);
        inst.setNormalised (on, 1.0f);
        HostState h;
        h.bpm = 93.0;
        inst.setHost (h);
        auto [left, right] = test::renderConstant (inst, 1.0f);
        // Left is 1 * 1 * 0.5 * 1 = 0.5. Right adds the host's tempo to the input: 1 + 93 = 94.
        EXPECT_FLOAT_EQ (left.back(), 0.5f) << backendName (backend);
        EXPECT_FLOAT_EQ (right.back(), 94.0f) << backendName (backend);

        inst.setNormalised (on, 0.0f);
        std::tie (left, right) = test::renderConstant (inst, 1.0f);
        EXPECT_FLOAT_EQ (left.back(), 0.0f) << backendName (backend);
    }
}

TEST (EffectInstance, PrepareClearsTheEffectState)
{
    for (const auto backend : bothBackends())
    {
        // Each channel adds its input to its own last output, so ten samples of 1 end at 10.
        auto b = build ("process = _, _ : par(i, 2, +~_);", backend, 44100.0);
        ASSERT_TRUE (b) << b.error;
        EXPECT_EQ (b.instance->dsp->getSampleRate(), 44100);

        auto [left, right] = test::renderConstant (*b.instance, 1.0f, 10);
        EXPECT_FLOAT_EQ (left.back(), 10.0f);
        b.instance->prepare (96000.0);
        EXPECT_EQ (b.instance->dsp->getSampleRate(), 96000);
        std::tie (left, right) = test::renderConstant (*b.instance, 1.0f, 10);
        // If prepare() had kept the sum from the first run, this would be 20.
        EXPECT_FLOAT_EQ (right.back(), 10.0f) << backendName (backend);
    }
}

TEST (EffectInstance, EmptyLabelsFromLibfaustBecomeKnob)
{
    for (const auto backend : bothBackends())
    {
        // One label is empty and the other holds only metadata, so nothing is left of it. The
        // group's name is not used in their place.
        auto b = build ("process = *(hslider(\"\", 0.5, 0, 1, 0.01)), *(vgroup(\"g\", hslider(\"[unit:ms]\", 1, 0, 1, 0.01)));", backend);
        ASSERT_TRUE (b) << b.error;
        ASSERT_EQ (b.instance->params.size(), 2u);
        EXPECT_EQ (b.instance->params[0].name, "Knob");
        EXPECT_EQ (b.instance->params[1].name, "Knob");
    }
}
