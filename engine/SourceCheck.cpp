/*
 * Checks an effect's source before it is built and explains the first problem in words meant for
 * the user. Cheap tests on the whole text come first: blank, too large, or containing a null
 * character. Then the lexer walks the tokens, and each word is compared with the refused words,
 * the functions that are not bundled and the loading keywords, the last of which have their
 * argument examined too. Here a load must use a bare file name, not a path, so this check belongs
 * before loads are pinned to a folder.
 */
#include "SourceCheck.h"

#include "FaustText.h"

#include <string_view>

namespace tonquill
{
namespace
{
// An entry pairs an exact name with the replacement text for its refusal message. The views point
// at string literals, so they stay valid for the whole run.
struct Unavailable
{
    std::string_view name;
    std::string_view suggestion;
};

constexpr std::string_view kCompressorSuggestion = "tql.compressor, tql.bus_compressor, tql.vintage_compressor or tql.compressor_ext";
constexpr std::string_view kExpanderSuggestion = "tql.gate, tql.expander, tql.upward_compressor or tql.expander_ext";
constexpr std::string_view kLimiterSuggestion = "tql.limiter, tql.maximizer or tql.limiter_ext";
constexpr std::string_view kReverbSuggestion = "tql.loop_reverb, re.zita_rev1_stereo, re.jpverb or re.greyhole";
constexpr std::string_view kMotionSuggestion = "an audio effect instead: motion sensors are not available";

// Names stand without a library prefix because checkWord compares single word tokens. Matching is
// exact and case-sensitive, so each variant needs its own entry. It does not look at context
// either: a source that defines its own function under one of these names is refused as well.
constexpr Unavailable kUnavailableFunctions[] = {
    { "ratio2strength", "tql.ratio_to_strength" },
    { "strength2ratio", "tql.strength_to_ratio" },
    { "peak_compression_gain_mono_db", "tql.comp_reduction" },
    { "peak_compression_gain_N_chan_db", "tql.comp_reduction" },
    { "RMS_compression_gain_mono_db", "tql.comp_reduction" },
    { "RMS_compression_gain_N_chan_db", "tql.comp_reduction" },
    { "peak_compression_gain_mono", "tql.comp_reduction" },
    { "peak_compression_gain_N_chan", "tql.comp_reduction" },
    { "RMS_compression_gain_mono", "tql.comp_reduction" },
    { "RMS_compression_gain_N_chan", "tql.comp_reduction" },
    { "FFcompressor_N_chan", kCompressorSuggestion },
    { "FBcompressor_N_chan", kCompressorSuggestion },
    { "FBFFcompressor_N_chan", kCompressorSuggestion },
    { "RMS_FBFFcompressor_N_chan", kCompressorSuggestion },
    { "RMS_FBcompressor_peak_limiter_N_chan", "tql.compressor_ext followed by tql.limiter_ext" },
    { "peak_expansion_gain_N_chan_db", kExpanderSuggestion },
    { "peak_expansion_gain_mono_db", kExpanderSuggestion },
    { "expander_N_chan", kExpanderSuggestion },
    { "expanderSC_N_chan", "tql.expander_sc" },
    { "limiter_lad_N", kLimiterSuggestion },
    { "limiter_lad_mono", kLimiterSuggestion },
    { "limiter_lad_stereo", kLimiterSuggestion },
    { "limiter_lad_quad", kLimiterSuggestion },
    { "limiter_lad_bw", kLimiterSuggestion },
    { "vital_rev", kReverbSuggestion },
    { "kb_rom_rev1", kReverbSuggestion },
    { "vital_rev_demo", kReverbSuggestion },
    { "kb_rom_rev1_demo", kReverbSuggestion },
    { "jprev_demo", "re.jpverb with your own controls" },
    { "greyhole_demo", "re.greyhole with your own controls" },
    { "tabulateNd", "ba.tabulate" },
    { "processArray", "par(i, N, ...)" },
    { "shock_trigger_demo", kMotionSuggestion },
    { "projected_gravity_demo", kMotionSuggestion },
    { "total_accel_demo", kMotionSuggestion },
    { "orientation6_demo", kMotionSuggestion },
    { "motion_wrapper_demo", kMotionSuggestion },
};

// Compared only after the file name has passed the form check in checkLoad, so an entry must
// consist of lower-case letters, digits or underscores plus ".lib" to be reached.
constexpr Unavailable kUnavailableFiles[] = {
    { "tubes.lib", "aa.hardclip, aa.cubic1 or ef.cubicnl for tube-style saturation" },
    { "mi.lib", "pm.* physical models" },
    { "motion.lib", kMotionSuggestion },
};

constexpr std::string_view refusedWords[] = { "ffunction", "fconstant", "fvariable", "soundfile" };

// Inclusive limit in bytes, not characters: a source of exactly 65536 bytes passes.
constexpr size_t kMaxSourceBytes = 65536;

// Character classes of the C locale, whatever the process locale is.
bool isDigit (char c) { return c >= '0' && c <= '9'; }
bool isLower (char c) { return c >= 'a' && c <= 'z'; }

CheckResult refuse (std::string message)
{
    return { false, std::move (message) };
}

// Faust's white space and comments, and also vertical tabs and form feeds.
size_t skipSpaces (const std::string& text, size_t i)
{
    i = skipGaps (text, i);
    // skipGaps runs again after each vertical tab or form feed, so any mixture of these with
    // ordinary gaps is skipped in one call. The result may equal the text size, which is why
    // callers test the index before reading.
    while (i < text.size() && (text[i] == '\v' || text[i] == '\f'))
        i = skipGaps (text, i + 1);
    return i;
}

// Examines the load that starts after the keyword at 'after'; ok when it loads a bundled library by name.
CheckResult checkLoad (const std::string& text, size_t after, std::string_view keyword)
{
    const std::string kw (keyword);
    size_t i = skipSpaces (text, after);
    if (i >= text.size() || text[i] != '(')
        return refuse ("'" + kw + "' must name a standard library.");

    i = skipSpaces (text, i + 1);
    if (i >= text.size() || text[i] != '"')
        return refuse ("'" + kw + "' must name a standard library.");

    const size_t start = i + 1;
    const size_t close = closingQuote (text, i);
    const auto badName = [&kw] { return refuse ("'" + kw + "' can only use bundled libraries such as \"stdfaust.lib\"."); };
    if (close == std::string::npos)
        return badName();

    // Views the raw characters between the quotes without decoding escapes, so a backslash in the
    // name is refused by the loop below.
    const std::string_view name (text.data() + start, close - start);
    constexpr std::string_view suffix = ".lib";
    // The shortest accepted length is 5, as in "a.lib". Being tested first, it also keeps the
    // suffix subtraction from wrapping.
    if (name.size() < 5 || name.substr (name.size() - suffix.size()) != suffix)
        return badName();
    // Covers only the part before the suffix, 8 characters for "stdfaust.lib". Slashes, dots and
    // capitals all fail, so neither a path nor "../x.lib" gets through.
    for (size_t k = 0; k < name.size() - suffix.size(); ++k)
        if (! (isLower (name[k]) || isDigit (name[k]) || name[k] == '_'))
            return badName();

    // Comes after the form check so that a well-formed name gets a specific alternative in place
    // of the general message. Names not listed pass without a look at the disk.
    for (const auto& file : kUnavailableFiles)
        if (name == file.name)
            return refuse (std::string (file.name) + " is not bundled with Tonquill. Use " + std::string (file.suggestion) + " instead.");

    return { true, {} };
}

// Tests one word token; after is the offset just behind it, used only to examine a load's
// argument. A word found in none of the lists is accepted.
CheckResult checkWord (const std::string& text, std::string_view word, size_t after)
{
    for (const auto refused : refusedWords)
        if (word == refused)
            return refuse ("'" + std::string (word) + "' is not allowed: generated effects can only process audio.");

    for (const auto& function : kUnavailableFunctions)
        if (word == function.name)
            return refuse ("'" + std::string (function.name) + "' is not bundled with Tonquill. Use " + std::string (function.suggestion) + " instead.");

    // The matching keyword is passed on so that the message quotes the word the source used.
    for (const auto keyword : kLoadingWords)
        if (word == keyword)
            return checkLoad (text, after, keyword);

    return { true, {} };
}
} // namespace

CheckResult checkSource (const std::string& source)
{
    bool blank = true;
    // Stops at the first character that is not white space, so ordinary sources cost almost
    // nothing here. A source of comments alone does not count as blank.
    for (const char c : source)
        if (! isFaustSpace (c))
        {
            blank = false;
            break;
        }
    if (blank)
        return refuse ("The code is empty.");

    if (source.size() > kMaxSourceBytes)
        return refuse ("The code is larger than the 64 KB limit.");

    // Searches the full length of the string, including anything behind an embedded null, where
    // code that reads it as a C string would stop.
    if (source.find ('\0') != std::string::npos)
        return refuse ("The code contains invalid characters.");

    FaustLexer lexer (source);
    FaustToken token;
    while (lexer.next (token))
    {
        if (token.kind == FaustToken::Kind::word)
        {
            // The token's end offset refers to this same source string, so checkLoad can read on
            // from there without moving the lexer. The loop then resumes with the next token, and
            // later loads are checked in their turn.
            auto result = checkWord (source, token.text, token.end);
            if (! result.ok)
                return result;
        }
        else if (token.kind == FaustToken::Kind::documentation)
        {
            return refuse ("'" + std::string (kDocumentationTag) + "' is not allowed: generated effects can only process audio.");
        }
    }

    return { true, {} };
}

} // namespace tonquill
