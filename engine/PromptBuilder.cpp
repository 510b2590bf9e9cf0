/*
 * Builds the text a user gives to a chat model and reads the Faust code back out of the reply.
 * Both prompts share one head: the fixed template, an optional project section and the request;
 * the fix prompt then adds the failed code and the reported error. In the other direction,
 * extractFaustCode searches the reply for fenced blocks and settles for less clearly marked code
 * only when no block is tagged as Faust. The template's first line also serves as the mark by
 * which a prompt is recognised, so rewording it changes which texts are recognised.
 */
#include "PromptBuilder.h"

#include <cstddef>
#include <string_view>

namespace tonquill
{
namespace
{
// The rules for the chat, 61 lines. Its first line marks the plug-in's own prompts.
constexpr std::string_view kTemplate = R"tql(Write one audio effect in the Faust language (version 2.88) for a stereo plugin.

Rules:
- Start with: import("stdfaust.lib");
- Define process with exactly 2 audio inputs and 2 audio outputs.
- For a mono design, use: process = par(i, 2, fx);
- Expose up to 8 controls, numbered by position, most useful first, such as "[1]Rate".
  The plugin is made for beginners, so it shows only knobs and switches:
  - Amounts: hslider("[1]Depth", 0.5, 0, 1, 0.01), shown as a knob
  - On/off: checkbox("[2]Freeze"), shown as a switch
  - A few fixed options, such as note lengths or wave shapes, shown as a knob that clicks
    between the names: nentry("[3]Echo[style:menu{'1/16':0.25;'1/8':0.5;'Dotted 1/8':0.75;'1/4':1}]",
    0.5, 0.25, 1, 0.25). The values are what the code receives, so they can be any numbers
    in the range. Use this only when a plain knob can't do the job.
  - No key, scale or chord pickers. Tune pitched effects to the project's key in the code
    when one is given, and offer a knob in semitones or Hz if tuning matters.
- Keep each label short and musical, and give it a sensible default.
- Sound good at the default values, and stay safe at every control position.
- Keep the output near the input level, and include a "Mix" control where it makes sense.
- All feedback must stay below 1.0, so the sound fades out when the input stops.
- Reverb and delay tails must fall below -40 dB within 10 seconds (reverb decay 6 s or less).
- Keep total delay memory under 10 seconds at 192 kHz.
- Use only bundled Faust libraries.
- Do not use ffunction, fconstant, fvariable, soundfile, component or library.

Tonquill building blocks, prefix tql (available after the stdfaust.lib import).
Prefer them for compression, limiting, gating and large reverbs. Levels and
thresholds in dBFS, gains in dB, times in seconds. Stereo unless N is given.
- tql.compressor(ratio, thresh, att, rel, knee, makeup, mix)
- tql.bus_compressor(ratio, thresh, att, rel, makeup, mix): glue for drum and mix buses
- tql.vintage_compressor(ratio, thresh, att, rel, makeup, mix): smooth feedback style
- tql.compressor_ext(N, strength, thresh, att, rel, knee, link, detector, placement, feedback,
  autoRelease, keyHighpass, lookahead, makeup, mix): strength = tql.ratio_to_strength(ratio),
  detector 0 peak to 1 RMS, placement 0 or 1, feedback 0 to 1, autoRelease 0 to 1,
  keyHighpass in Hz or 0, lookahead a constant, mix 0 dry to 1 compressed
- tql.limiter(ceiling, release): brickwall with true peak, 5 ms latency
- tql.maximizer(drive, ceiling, release): louder through the limiter
- tql.limiter_ext(N, lookahead, ceiling, hold, release, truePeak)
- tql.gate(thresh, range, att, hold, rel)
- tql.expander(ratio, thresh, range, att, rel) and tql.upward_compressor(ratio, thresh, range, att, rel)
- tql.expander_ext(N, strength, thresh, range, att, hold, rel, knee, hysteresis, link,
  keyHighpass, keyLowpass, lookahead): strength 1 = 1:2 expansion, 20+ = gate,
  -1 to 0 = upward compression; key filters in Hz or 0
- tql.loop_reverb(decay, damping, size, modulation, predelay, mix): decay 0.1 to 6,
  damping 0 to 1, size 0.25 to 2, modulation 0 to 1, mix 0 dry to 1 wet
Tempo sync with the DAW, sample-accurate. Note lengths are in quarter-note beats:
0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1/3 = 1/8 triplet, 1 = 1/4, 4 = a 4/4 bar.
Use these for anything rhythmic (delays, stutters, gates, tremolo, LFOs) unless asked
for a free rate:
- tql.note_seconds(length): seconds at the current tempo, * ma.SR for delay samples.
  Size delay memory for 20 BPM: the longest delay is 3 seconds per beat.
- tql.beat_phase(length): ramp from 0 to 1 every `length` beats, locked to the song
- tql.note_trigger(length): 1 for one sample at the start of every `length` beats
- tql.note_hz(length): rate in Hz of one cycle per `length` beats
- tql.bar_phase, tql.bar_beats, tql.bpm, tql.beats (song position), tql.playing (1 or 0)
Offer note lengths with a knob that clicks between names, as shown above.
Not bundled: co.FFcompressor_N_chan and the other co.*_N_chan compressors and
expanders, co.limiter_lad_*, re.vital_rev, re.kb_rom_rev1, ba.tabulateNd,
ba.processArray, tubes.lib, mi.lib and motion.lib.

Reply with one code block marked ```faust and nothing else.
)tql";

// Taken from the template at compile time, so the mark follows any edit of that line. It excludes
// the line feed, so a prompt pasted with other line endings still matches.
constexpr std::string_view kFirstLine = kTemplate.substr (0, kTemplate.find ('\n'));

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank (std::string_view text)
{
    for (auto c : text)
        if (! isSpace (c))
            return false;
    return true;
}

// Strips white space at both ends and adds exactly one line feed, but returns an empty string for
// blank text. Callers rely on both: " a \n" becomes "a\n", while " \n" becomes "".
std::string trimmed (std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && isSpace (text[first]))
        ++first;
    if (first == text.size())
        return {};

    auto last = text.size() - 1;
    // Needs no lower bound, because the character at first is known not to be a space.
    while (isSpace (text[last]))
        --last;

    std::string result (text.substr (first, last - first + 1));
    result.push_back ('\n');
    return result;
}

// A blank context adds nothing, not even the heading. Otherwise the section ends with the line
// feed from trimmed, and the next heading in promptHead starts with another, which leaves one
// empty line between them.
std::string contextSection (const std::string& context)
{
    if (isBlank (context))
        return {};
    return "\nAbout my project, so the effect suits it:\n" + trimmed (context);
}

// Ends right after the request with no line feed; each caller adds its own ending.
std::string promptHead (const std::string& request, const std::string& context)
{
    std::string text (kTemplate);
    text += contextSection (context);
    text += "\nThe effect I want:\n";
    text += request;
    return text;
}

// Changes ASCII letters only, one byte for one byte, so the result keeps the length of the input.
// extractFaustCode depends on this when it uses offsets from the reply in the lowered copy.
std::string lowerCase (std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char> (c - 'A' + 'a');
    return text;
}
} // namespace

std::string buildEffectPrompt (const std::string& request, const std::string& context)
{
    return promptHead (request, context) + "\n";
}

std::string buildFixPrompt (const std::string& request, const std::string& failedCode,
                            const std::string& error, const std::string& context)
{
    auto text = promptHead (request, context);
    text += "\n\nThis attempt failed:\n```faust\n";
    // The line feed added by trimmed puts the closing fence on its own line, even when the failed
    // code ended without one.
    text += trimmed (failedCode);
    text += "```\n\nThe plugin reported:\n";
    text += error;
    text += "\n\nFix the problem while keeping the sound I asked for.\n";
    return text;
}

// Tries three sources in order: the first block whose tag starts with "faust", the first other
// block that mentions "process", and finally the whole reply if it has no fence at all. For
// "```faust\nprocess = _;\n```" the opening fence is at 0, its line ends at 8, the body starts at
// 9 and the result is "process = _;\n".
std::string extractFaustCode (const std::string& reply)
{
    static constexpr std::string_view fence = "```";
    const std::string_view text (reply);
    const auto lower = lowerCase (reply);
    std::string_view fallback;

    std::size_t pos = 0;
    for (;;)
    {
        const auto open = text.find (fence, pos);
        if (open == std::string_view::npos)
            break;

        const auto lineEnd = text.find ('\n', open);
        // A fence with no line after it cannot open a block, so the search stops and any fallback
        // found so far is used.
        if (lineEnd == std::string_view::npos)
            break;

        const auto tagStart = open + fence.size();
        const auto tag = trimmed (std::string_view (lower).substr (tagStart, lineEnd - tagStart));

        const auto bodyStart = lineEnd + 1;
        const auto close = text.find (fence, bodyStart);
        // Without a closing fence, as in a reply that was cut off, the body runs to the end of the
        // text.
        const auto body = text.substr (bodyStart, close == std::string_view::npos ? std::string_view::npos
                                                                                  : close - bodyStart);

        // The trimmed tag carries a line feed ("faust\n"), so only its first five characters are
        // compared. This also accepts tags with more text after the word.
        if (tag.size() >= 5 && tag.compare (0, 5, "faust") == 0)
            return trimmed (body);

        // Only the first candidate is kept, and the loop goes on because a tagged block further
        // down takes precedence.
        if (fallback.empty() && body.find ("process") != std::string_view::npos)
            fallback = body;

        if (close == std::string_view::npos)
            break;
        // Continues behind the closing fence; otherwise that fence would be read as the opening of
        // the next block.
        pos = close + fence.size();
    }

    if (! fallback.empty())
        return trimmed (fallback);

    // Unfenced replies must contain both "process" and a semicolon, so that ordinary prose
    // mentioning a process is less likely to be taken for code.
    if (text.find (fence) == std::string_view::npos
        && text.find ("process") != std::string_view::npos
        && text.find (';') != std::string_view::npos)
        return trimmed (text);

    return {};
}

// The template itself contains "```faust" in its last line, so extractFaustCode would return part
// of a pasted prompt as if it were code. Test a pasted text here before extracting from it.
bool isTonquillRequest (const std::string& text)
{
    return text.find (kFirstLine) != std::string::npos;
}

} // namespace tonquill
