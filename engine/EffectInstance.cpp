/*
 * Wraps one running Faust dsp and turns its user interface into a list of parameters with value
 * mappings and a list of inputs fed by the host. The constructor walks the interface once with a
 * collector, which keeps a pointer to the dsp's own variable for each control. From then on,
 * setting a parameter or the host state writes straight through those pointers, and process lets
 * the dsp compute with whatever they hold. prepare must run before the values are set, since a
 * Faust init puts the controls back to their defaults. If that init traps, the instance stays
 * broken and plays silence.
 */
#include "EffectInstance.h"

#include "ArithmeticTrap.h"

#include <faust/dsp/dsp.h>
#include <faust/gui/UI.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

namespace tonquill
{
namespace
{
// The characters \s matches in the expression that parseChoices follows.
bool isRegexSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool startsWith (const std::string& text, const char* prefix)
{
    return text.compare (0, std::strlen (prefix), prefix) == 0;
}

// Square brackets and what they hold are metadata, not part of the name.
std::string cleanLabel (const char* label)
{
    // libfaust hands over an empty label as "0x00".
    const std::string text = (label == nullptr || std::strcmp (label, "0x00") == 0) ? std::string() : std::string (label);

    std::string name;
    name.reserve (text.size());
    size_t at = 0;
    for (;;)
    {
        const size_t open = text.find ('[', at);
        const size_t close = open == std::string::npos ? std::string::npos : text.find (']', open);
        // A bracket that is never closed stays in the name with all that follows it.
        if (close == std::string::npos)
        {
            name.append (text, at, std::string::npos);
            break;
        }
        name.append (text, at, open - at);
        at = close + 1;
    }

    // Removing metadata leaves the spaces before it: "Gain [unit:dB]" first becomes "Gain " and
    // here "Gain".
    while (! name.empty() && name.back() == ' ')
        name.pop_back();

    return name.empty() ? "Knob" : name;
}

// A 32-bit float from text that must be a number to its end; no locale involved.
bool parseFloat (const std::string& text, float& value)
{
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars takes no leading plus, so one is skipped. It is left in place before a second
    // sign, so that "+-3" is still rejected.
    if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '+' && begin[1] != '-')
        ++begin;

    // from_chars also reads words such as inf and nan, which the finite check turns away.
    const auto parsed = std::from_chars (begin, end, value);
    return parsed.ec == std::errc() && parsed.ptr == end && std::isfinite (value);
}

float roundHalfAway (float x)
{
    // The constant is the largest float below 0.5. Adding 0.5 itself would lift 0.49999997 to 1,
    // while 2.5 still reaches 3 because the sum rounds up, and -2.5 gives -3.
    return std::trunc (x + std::copysign (0.49999997f, x));
}

// Needs at least one choice. On a tie the earlier one wins, because only a strictly smaller
// distance replaces it.
size_t nearestChoice (const std::vector<Choice>& choices, float x)
{
    size_t best = 0;
    for (size_t i = 1; i < choices.size(); ++i)
        if (std::fabs (choices[i].value - x) < std::fabs (choices[best].value - x))
            best = i;
    return best;
}

size_t choiceIndexFor (float v, size_t count)
{
    // Written as a negated test so that NaN also becomes 0.
    if (! (v >= 0.0f))
        v = 0.0f;
    v = std::min (v, 1.0f);
    // Each choice owns the stretch around its own position: of three choices, 0.6 gives 1.2 and so
    // index 1, and 0.8 gives 1.6 and so index 2. The count must not be 0, or count - 1 would wrap.
    return std::min (static_cast<size_t> (std::round (v * static_cast<float> (count - 1))), count - 1);
}

int sampleRateAsInt (double sampleRate)
{
    // Also catches NaN. Together with the upper limit below, this keeps the cast within what an
    // int can hold, as a conversion outside that range is undefined.
    if (! (sampleRate > 0.0))
        return 0;
    return sampleRate >= static_cast<double> (INT_MAX) ? INT_MAX : static_cast<int> (sampleRate);
}

// The dsp's init with integer-division traps caught: false when one jumped out of it. Without
// a free trap the init runs unguarded.
bool initTrapped (::dsp& dsp, int sampleRate)
{
    return ArithmeticTrap::runClaimed ([&] { dsp.init (sampleRate); });
}

// Quarter notes in a bar; a numerator or denominator below 2 counts as 1.
double barLength (int timeSigNum, int timeSigDen)
{
    // The result is always above 0, so callers can divide by it. 6/8 gives 3 quarter notes, and a
    // signature of 0/0 gives 4.
    const int n = timeSigNum < 2 ? 1 : timeSigNum;
    const int d = timeSigDen < 2 ? 1 : timeSigDen;
    return 4.0 * n / d;
}

// Receives the calls of buildUserInterface. Faust declares the metadata of a control before adding
// it, so declare stores it by zone and add looks it up. Layout boxes are ignored, and so are
// bargraphs, which show values the dsp puts out rather than take any.
class ParamCollector : public ::UI
{
public:
    using HostInputZone = EffectInstance::HostZone;

    struct Declaration
    {
        std::string key;
        std::string text;
    };

    std::vector<ParamInfo> params;
    std::vector<float*> zones;
    std::vector<HostInputZone> hostInputs;
    std::map<const float*, std::vector<Declaration>> declarations;
    bool soundfile = false;

    void openTabBox (const char*) override {}
    void openHorizontalBox (const char*) override {}
    void openVerticalBox (const char*) override {}
    void closeBox() override {}

    void addButton (const char* label, FAUSTFLOAT* zone) override { addToggle (label, zone); }
    void addCheckButton (const char* label, FAUSTFLOAT* zone) override { addToggle (label, zone); }

    void addVerticalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max, FAUSTFLOAT step) override
    {
        addContinuous (label, zone, init, min, max, step);
    }

    void addHorizontalSlider (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max, FAUSTFLOAT step) override
    {
        addContinuous (label, zone, init, min, max, step);
    }

    void addNumEntry (const char* label, FAUSTFLOAT* zone, FAUSTFLOAT init, FAUSTFLOAT min, FAUSTFLOAT max, FAUSTFLOAT step) override
    {
        addContinuous (label, zone, init, min, max, step);
    }

    void addHorizontalBargraph (const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) override {}
    void addVerticalBargraph (const char*, FAUSTFLOAT*, FAUSTFLOAT, FAUSTFLOAT) override {}
    void addSoundfile (const char*, const char*, Soundfile**) override { soundfile = true; }

    void declare (FAUSTFLOAT* zone, const char* key, const char* value) override
    {
        // Declarations without a zone belong to a group or the whole effect, not to a control, and
        // are dropped.
        if (zone != nullptr && key != nullptr && value != nullptr)
            declarations[zone].push_back ({ key, value });
    }

    // Entries "'label' : value" in a menu or radio style. Scans by hand what the expression
    // '([^']*)'\s*:\s*([-+0-9.eE]+) matches, left to right: std::regex would recurse once per
    // character of a long label.
    static std::vector<Choice> parseChoices (const std::string& text)
    {
        std::vector<Choice> choices;
        const auto isNumberChar = [] (char c)
        {
            return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        };

        // The text "menu{'Sine':0;'Saw':1}" gives Sine with 0 and Saw with 1; what stands between
        // the entries is skipped by the search for the next quote.
        size_t from = 0;
        for (;;)
        {
            const size_t open = text.find ('\'', from);
            if (open == std::string::npos)
                break;
            const size_t close = text.find ('\'', open + 1);
            if (close == std::string::npos)
                break;

            size_t at = close + 1;
            while (at < text.size() && isRegexSpace (text[at]))
                ++at;

            if (at < text.size() && text[at] == ':')
            {
                ++at;
                while (at < text.size() && isRegexSpace (text[at]))
                    ++at;
                const size_t numberStart = at;
                while (at < text.size() && isNumberChar (text[at]))
                    ++at;

                if (at > numberStart)
                {
                    // An entry whose number is not a valid float is left out.
                    float value = 0.0f;
                    if (parseFloat (text.substr (numberStart, at - numberStart), value))
                        choices.push_back ({ text.substr (open + 1, close - open - 1), value });
                    // The entry is used up even when its number was invalid, so the search goes on
                    // after it, as the expression's would.
                    from = at;
                    continue;
                }
            }

            // No match from this quote, so the next one is tried as an opening quote, even if it
            // was just the closing one. In "'a' 'b':1" this is how 'b' is still found.
            from = open + 1;
        }

        return choices;
    }

private:
    void addToggle (const char* label, float* zone)
    {
        ParamInfo p;
        p.name = cleanLabel (label);
        p.min = 0.0f;
        p.max = 1.0f;
        p.init = 0.0f;
        p.step = 1.0f;
        p.toggle = true;
        p.kind = ParamKind::Toggle;
        add (std::move (p), zone);
    }

    void addContinuous (const char* label, float* zone, float init, float min, float max, float step)
    {
        ParamInfo p;
        p.name = cleanLabel (label);
        p.min = min;
        p.max = max;
        p.init = init;
        p.step = step;
        p.kind = ParamKind::Continuous;
        add (std::move (p), zone);
    }

    void add (ParamInfo p, float* zone)
    {
        // Without a zone there is nowhere to write a value.
        if (zone == nullptr)
            return;

        static const std::array<std::pair<const char*, EffectInstance::HostInput>, 5> kinds { {
            { "bpm", EffectInstance::HostInput::Bpm },
            { "beat", EffectInstance::HostInput::Beat },
            { "barbeat", EffectInstance::HostInput::BarBeat },
            { "barlength", EffectInstance::HostInput::BarLength },
            { "playing", EffectInstance::HostInput::Playing },
        } };

        static const std::array<const char*, 12> names { { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" } };

        static const std::vector<Declaration> none;
        const auto found = declarations.find (zone);
        const auto& declared = found != declarations.end() ? found->second : none;

        // A control with this key is fed by the host and never becomes a parameter. With a text
        // not in the table it is left out of both lists, so its variable keeps its default.
        const auto tql = std::find_if (declared.begin(), declared.end(), [] (const Declaration& d) { return d.key == "tql"; });
        if (tql != declared.end())
        {
            for (const auto& k : kinds)
                if (tql->text == k.first)
                    hostInputs.push_back ({ k.second, zone, p.min, p.max });
            return;
        }

        for (const auto& d : declared)
        {
            if (d.key == "unit")
            {
                p.unit = d.text;
            }
            else if (d.key == "scale")
            {
                // The log mapping divides by min and takes logarithms, so a range from 0 or below
                // stays linear.
                if (d.text == "log" && p.min > 0.0f)
                    p.log = true;
            }
            else if (d.key == "style")
            {
                const bool radio = startsWith (d.text, "radio");
                if (! p.toggle && (radio || startsWith (d.text, "menu")))
                {
                    auto choices = parseChoices (d.text);
                    // With fewer than two choices the control stays continuous, as the mappings
                    // divide by the number of choices less one.
                    if (choices.size() >= 2)
                    {
                        // A radio style with six choices or more becomes a menu.
                        p.kind = (radio && choices.size() < 6) ? ParamKind::Radio : ParamKind::Menu;
                        p.choices = std::move (choices);
                    }
                }
            }
            else if (d.key == "control")
            {
                if (d.text == "note" && ! p.toggle)
                {
                    // Replaces choices from an earlier style declaration; a valid style declared
                    // later replaces these in turn.
                    p.choices.clear();
                    for (size_t i = 0; i < names.size(); ++i)
                        p.choices.push_back ({ names[i], static_cast<float> (i) });
                    p.kind = ParamKind::Note;
                }
            }
        }

        // std::clamp needs its bounds in order, and a control may declare them reversed. A choice
        // of 9 in a range of 0 to 4 becomes 4.
        const float lower = std::min (p.min, p.max);
        const float upper = std::max (p.min, p.max);
        for (auto& c : p.choices)
            c.value = std::clamp (c.value, lower, upper);

        // Both lists grow together, because an index into params must find its zone at the same
        // place.
        params.push_back (std::move (p));
        zones.push_back (zone);
    }
};
} // namespace

float ParamInfo::valueFromNormalised (float v) const
{
    // The negated test sends NaN to 0 as well.
    if (! (v >= 0.0f))
        v = 0.0f;
    v = std::min (v, 1.0f);

    if (toggle)
        return v >= 0.5f ? 1.0f : 0.0f;

    if (choices.size() >= 2)
        return choices[choiceIndexFor (v, choices.size())].value;

    // On a log scale equal moves multiply by equal factors: from 20 to 20000, the middle gives 20
    // times the root of 1000, about 632.
    float value = log ? min * std::pow (max / min, v) : min + (max - min) * v;

    // Steps are counted from min, not from 0: with min 1, max 10 and step 2, a position of 0.5
    // gives 5.5, which is 2.25 steps and so becomes 5.
    if (step > 0.0f)
        value = min + step * roundHalfAway ((value - min) / step);

    // Snapping can pass the end: from 0 to 10 with step 4, the top is 2.5 steps, which rounds to
    // 12 and is brought back to 10. With min above max, these two tests always end at min.
    if (value > max)
        value = max;
    if (value < min)
        value = min;

    // A range the mapping cannot follow (such as a log scale down to a negative maximum).
    return std::isnan (value) ? min : value;
}

float ParamInfo::normalisedFromValue (float x) const
{
    if (toggle)
        return x >= 0.5f ? 1.0f : 0.0f;

    // The inverse of choiceIndexFor: the second of three choices gives 0.5, which maps back to
    // index 1.
    if (choices.size() >= 2)
        return static_cast<float> (nearestChoice (choices, x)) / static_cast<float> (choices.size() - 1);

    // An empty or reversed range has a single value, and an empty one would divide by zero below.
    if (min >= max)
        return 0.0f;

    // Raising x to at least min keeps the logarithm from a zero or negative argument. From 20 to
    // 20000, 200 gives one third.
    const float n = log ? std::log (std::max (min, x) / min) / std::log (max / min) : (x - min) / (max - min);
    if (! (n >= 0.0f))
        return 0.0f;
    return std::min (n, 1.0f);
}

std::string ParamInfo::valueText (float x) const
{
    if (toggle)
        return x >= 0.5f ? "On" : "Off";

    if (! choices.empty())
        return choices[nearestChoice (choices, x)].label;

    const float magnitude = std::fabs (x);
    // Keeps about three significant digits: 123.4 shows as 123, 12.34 as 12.3 and 1.234 as 1.23.
    int decimals = magnitude >= 100.0f ? 0 : (magnitude >= 10.0f ? 1 : 2);
    if (step > 0.0f)
    {
        // No more decimals than the step needs: 1 needs none and 0.5 needs one. The 0.0001 absorbs
        // float error, as 0.01f lies just under 0.01 and would otherwise count as needing three.
        const double limit = std::ceil (-0.0001 - std::log10 (static_cast<double> (step)));
        decimals = std::min (decimals, static_cast<int> (std::max (0.0, limit)));
    }

    // The largest float has 39 digits before the point, so the text fits.
    char buffer[64];
    std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, static_cast<double> (x));

    std::string text (buffer);
    if (! unit.empty())
        text += " " + unit;
    return text;
}

int ParamInfo::choiceIndex (float v) const
{
    // Uses the same rounding as valueFromNormalised, so the index shown and the value set agree.
    if (choices.size() < 2)
        return 0;
    return static_cast<int> (choiceIndexFor (v, choices.size()));
}

float ParamInfo::normalisedForChoice (size_t index) const
{
    if (choices.size() < 2)
        return 0.0f;
    // An index past the end counts as the last choice and gives 1.
    return static_cast<float> (std::min (index, choices.size() - 1)) / static_cast<float> (choices.size() - 1);
}

HostState HostState::advancedBy (int samples, double sampleRate) const
{
    HostState next = *this;
    // Samples over samples per minute, times quarter notes per minute: 48000 samples at 48000 Hz
    // and 120 bpm add 2. The floor of 1 on the rate prevents a division by zero. The playing flag
    // is not consulted here.
    next.ppq += samples * bpm / (std::max (sampleRate, 1.0) * 60.0);

    const double bar = barLength (timeSigNum, timeSigDen);

    // Whole bars at once for a long way, so a far position cannot stall the audio thread.
    const double gap = next.ppq - next.barStartPpq;
    // A position before the bar start, or one that isn't finite, leaves the bar start alone.
    if (std::isfinite (gap) && gap >= bar)
    {
        const double bars = std::floor (gap / bar);
        // Jumps to one bar short and leaves the rest to the loop. With bars of 4 and a gap of 41,
        // ten bars fit, so 36 is added, and one turn of the loop brings the gap from 5 to 1.
        if (bars > 2.0)
            next.barStartPpq += (bars - 1.0) * bar;

        // The cap ends the loop even where the position is so large that adding a bar no longer
        // changes it.
        for (int i = 0; i < 4 && next.ppq - next.barStartPpq >= bar; ++i)
            next.barStartPpq += bar;
    }

    return next;
}

EffectInstance::EffectInstance (std::shared_ptr<const CompiledEffect> effect_, ::dsp* dsp_)
    : effect (std::move (effect_)), dsp (dsp_)
{
    // The instance owns the dsp from here on. The zones collected point into it and are valid only
    // while it lives.
    ParamCollector collector;
    dsp->buildUserInterface (&collector);

    params = std::move (collector.params);
    zones = std::move (collector.zones);
    hostZones = std::move (collector.hostInputs);
    needsSoundfile = collector.soundfile;
}

EffectInstance::~EffectInstance()
{
    std::lock_guard<std::recursive_mutex> lock (faustLock());
    // Deleted while effect still holds the factory, whose code the dsp runs; the members are
    // released only after this body.
    delete dsp;
    dsp = nullptr;
}

void EffectInstance::prepare (double sampleRate)
{
    // A trap is final: a broken instance is not initialised again, even at another rate.
    if (! broken)
        broken = ! initTrapped (*dsp, sampleRateAsInt (sampleRate));
}

void EffectInstance::setNormalised (size_t index, float value)
{
    // params and zones have the same length, so one test covers both. An index beyond them is
    // ignored.
    if (index < zones.size())
        *zones[index] = params[index].valueFromNormalised (value);
}

void EffectInstance::setHost (const HostState& host)
{
    const double bar = barLength (host.timeSigNum, host.timeSigDen);

    for (const auto& h : hostZones)
    {
        double value = 0.0;
        switch (h.kind)
        {
            case HostInput::Bpm: value = host.bpm; break;
            // Wraps to 0 up to 48 with floor rather than fmod, so that a negative position during
            // pre-roll stays in range: -1 gives 47, and 50 gives 2.
            case HostInput::Beat: value = host.ppq - 48.0 * std::floor (host.ppq / 48.0); break;
            // A position ahead of the bar start counts as 0, and one past the end of the bar
            // wraps: 5.5 in a bar of 4 gives 1.5.
            case HostInput::BarBeat: value = std::fmod (std::max (host.ppq - host.barStartPpq, 0.0), bar); break;
            case HostInput::BarLength: value = bar; break;
            case HostInput::Playing: value = host.playing ? 1.0 : 0.0; break;
            default: value = 0.0; break;
        }

        float x = static_cast<float> (value);
        // NaN fails both comparisons and so reaches the check at the end unchanged.
        if (x > h.max)
            x = h.max;
        if (x < h.min)
            x = h.min;
        // A host that reports no number gives the bottom of the range.
        *h.zone = std::isnan (x) ? h.min : x;
    }
}

void EffectInstance::setHostExtremes (float x)
{
    // Puts all host inputs at the same end of their ranges at once, past the limits that setHost
    // works out from a real transport.
    for (const auto& h : hostZones)
        *h.zone = x >= 0.5f ? h.max : h.min;
}

void EffectInstance::process (float** inputs, float** outputs, int numSamples)
{
    // Silence from a broken dsp: its state was left half-initialised.
    if (broken)
    {
        // Both output channels are written, so the caller must supply two even when the dsp is not
        // run.
        for (int i = 0; i < numSamples; ++i)
            outputs[0][i] = outputs[1][i] = 0.0f;
        return;
    }
    dsp->compute (numSamples, inputs, outputs);
}

std::string startTrapMessage (double sampleRate)
{
    // Names the whole-number rate that prepare hands to the dsp, which can differ from the host's:
    // 44100.7 appears as 44100.
    return "The effect would crash the host when it starts at " + std::to_string (sampleRateAsInt (sampleRate))
         + " Hz: it divides an integer by zero. Keep every integer divisor, such as the right side of %, at 1 or more at every sample rate.";
}

Backend EffectInstance::backend() const
{
    return effect != nullptr ? effect->backend : Backend::Auto;
}

} // namespace tonquill
