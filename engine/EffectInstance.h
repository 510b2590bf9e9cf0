#pragma once

#include "FaustCompiler.h"
#include "RealtimeSafe.h"

#include <memory>
#include <string>
#include <vector>

class dsp;

namespace tonquill
{

enum class ParamKind : int
{
    Continuous = 0,
    Toggle = 1,
    Radio = 2,
    Menu = 3,
    Note = 4
};

struct Choice
{
    std::string label;
    float value = 0.0f;
};

struct ParamInfo
{
    std::string name;
    std::string unit;
    float min = 0.0f;
    float max = 1.0f;
    float init = 0.0f;
    float step = 0.0f;
    bool toggle = false;
    bool log = false;
    ParamKind kind = ParamKind::Continuous;
    std::vector<Choice> choices;

    float valueFromNormalised (float v) const;
    float normalisedFromValue (float x) const;
    std::string valueText (float x) const;
    int choiceIndex (float v) const;
    float normalisedForChoice (size_t index) const;
};

struct HostState
{
    double bpm = 120.0;
    double ppq = 0.0;
    double barStartPpq = 0.0;
    int timeSigNum = 4;
    int timeSigDen = 4;
    bool playing = false;

    HostState advancedBy (int samples, double sampleRate) const;
};

// One running Faust dsp with its controls. Exactly one owner at a time.
class EffectInstance
{
public:
    enum class HostInput : int
    {
        Bpm = 0,
        Beat = 1,
        BarBeat = 2,
        BarLength = 3,
        Playing = 4
    };

    struct HostZone
    {
        HostInput kind = HostInput::Bpm;
        float* zone = nullptr;
        float min = 0.0f;
        float max = 0.0f;
    };

    EffectInstance (std::shared_ptr<const CompiledEffect> effect, ::dsp* dsp);
    ~EffectInstance();

    EffectInstance (const EffectInstance&) = delete;
    EffectInstance& operator= (const EffectInstance&) = delete;

    // Initialises the dsp for a sample rate. An integer division by zero in its init (a constant
    // worked out from the rate, say) is caught and leaves the instance broken for good.
    void prepare (double sampleRate);
    // Audio thread (or the build thread's safety test): no lock, no allocation.
    void setNormalised (size_t index, float value) TONQUILL_NONBLOCKING;
    void setHost (const HostState& host) TONQUILL_NONBLOCKING;
    void setHostExtremes (float x) TONQUILL_NONBLOCKING;
    void process (float** inputs, float** outputs, int numSamples) TONQUILL_NONBLOCKING;
    Backend backend() const;

    // Fixed after construction.
    std::shared_ptr<const CompiledEffect> effect;
    ::dsp* dsp = nullptr;
    std::vector<ParamInfo> params;
    std::vector<float*> zones;
    std::vector<HostZone> hostZones;

    // The dsp declares a sound file; createInstance refuses such an instance.
    bool needsSoundfile = false;

    // An init jumped out half-way: the dsp is never initialised or computed again, only deleted.
    // Set by prepare, before the instance is handed to the audio thread or while it is stopped.
    bool broken = false;
};

// Why an effect whose init divides an integer by zero at this sample rate cannot start.
std::string startTrapMessage (double sampleRate);

} // namespace tonquill
