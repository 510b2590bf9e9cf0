/*
 * Feeds Faust sources to checkSource and compares the verdict and the exact message. Two helpers
 * carry the cases: one expects a refusal with a given text, the other a pass with an empty
 * message. The cases start with blankness, size and invalid characters, go on to refused words and
 * library loads, and end with the order of reporting and the finer points of Faust's lexer. A
 * result holds one message, so the sources with several problems also fix which one is reported.
 */
#include "SourceCheck.h"

#include <gtest/gtest.h>

using tonquill::checkSource;

namespace
{
// A source that must be refused, with the full message expected for it.
struct Case
{
    std::string source;
    std::string message;
};

// Starts with the closing quote of the keyword, so a case writes "'import" + kLibraryName to get
// the whole sentence.
const std::string kLibraryName = "' can only use bundled libraries such as \"stdfaust.lib\".";

// Uses checks that do not stop the test, so one wrong case does not hide the others. The source is
// printed because the cases carry no names.
void expectMessages (const std::vector<Case>& cases)
{
    for (const auto& c : cases)
    {
        const auto result = checkSource (c.source);
        EXPECT_FALSE (result.ok) << c.source;
        EXPECT_EQ (result.message, c.message) << c.source;
    }
}

// A pass needs both the flag and an empty message. The message is printed with the source to show
// why something was refused.
void expectPasses (const std::vector<std::string>& sources)
{
    for (const auto& source : sources)
    {
        const auto result = checkSource (source);
        EXPECT_TRUE (result.ok) << source << "\n-> " << result.message;
        EXPECT_EQ (result.message, "") << source;
    }
}
} // namespace

TEST (SourceCheck, EmptySizeAndNulLimits)
{
    // The order of the checks shows in the oversized cases: 65537 spaces count as empty, not as
    // too large, while an oversized source with ffunction gets the size message. The 14 and 20 are
    // the lengths of the code in front of the padding, so each total is 65537. The explicit
    // lengths 15 and 1 keep the NUL, where a string built from the bare literal would end.
    expectMessages ({
        { "", "The code is empty." },
        { " \t\r\n  \n", "The code is empty." },
        { std::string (65537, ' '), "The code is empty." },
        { "process = _,_;" + std::string (65537 - 14, ' '), "The code is larger than the 64 KB limit." },
        { "process = ffunction;" + std::string (65537 - 20, '\n'), "The code is larger than the 64 KB limit." },
        { std::string ("process = _,_;\0", 15), "The code contains invalid characters." },
        { std::string ("\0", 1), "The code contains invalid characters." },
    });

    // Exactly 65536 bytes are still allowed. A lone vertical tab or form feed is not blank, so it
    // passes even though it contains no process.
    const std::string atLimit = "process = _,_;" + std::string (65536 - 14, ' ');
    ASSERT_EQ (atLimit.size(), 65536u);
    expectPasses ({ atLimit, "\v", "\f" });
}

TEST (SourceCheck, RefusedWordsAndUnavailableFunctions)
{
    // The words are matched without their library prefix, so co.limiter_lad_stereo is caught by
    // the part after the dot. Words from the first group get the general refusal; the others name
    // a replacement, and several words can share one, as vital_rev and kb_rom_rev1_demo do.
    expectMessages ({
        { "process = ffunction(float sinf(float), <math.h>, \"\");", "'ffunction' is not allowed: generated effects can only process audio." },
        { "process = fconstant(int fSamplingFreq, <math.h>);", "'fconstant' is not allowed: generated effects can only process audio." },
        { "x = fvariable(int count, <math.h>);", "'fvariable' is not allowed: generated effects can only process audio." },
        { "s = soundfile(\"x\", 2);", "'soundfile' is not allowed: generated effects can only process audio." },
        { "process = ratio2strength;", "'ratio2strength' is not bundled with Tonquill. Use tql.ratio_to_strength instead." },
        { "process = co.FFcompressor_N_chan(1,2,3,4,5,6,2);",
          "'FFcompressor_N_chan' is not bundled with Tonquill. Use tql.compressor, tql.bus_compressor, tql.vintage_compressor or tql.compressor_ext instead." },
        { "process = co.RMS_FBcompressor_peak_limiter_N_chan;",
          "'RMS_FBcompressor_peak_limiter_N_chan' is not bundled with Tonquill. Use tql.compressor_ext followed by tql.limiter_ext instead." },
        { "process = co.expander_N_chan;", "'expander_N_chan' is not bundled with Tonquill. Use tql.gate, tql.expander, tql.upward_compressor or tql.expander_ext instead." },
        { "process = co.limiter_lad_stereo(0.01, 1, 0.1, 0.1, 0.1);",
          "'limiter_lad_stereo' is not bundled with Tonquill. Use tql.limiter, tql.maximizer or tql.limiter_ext instead." },
        { "process = re.vital_rev;", "'vital_rev' is not bundled with Tonquill. Use tql.loop_reverb, re.zita_rev1_stereo, re.jpverb or re.greyhole instead." },
        { "process = dm.kb_rom_rev1_demo;", "'kb_rom_rev1_demo' is not bundled with Tonquill. Use tql.loop_reverb, re.zita_rev1_stereo, re.jpverb or re.greyhole instead." },
        { "process = dm.greyhole_demo;", "'greyhole_demo' is not bundled with Tonquill. Use re.greyhole with your own controls instead." },
        { "f = ba.tabulateNd;", "'tabulateNd' is not bundled with Tonquill. Use ba.tabulate instead." },
        { "f = ba.processArray;", "'processArray' is not bundled with Tonquill. Use par(i, N, ...) instead." },
        { "process = dm.motion_wrapper_demo;", "'motion_wrapper_demo' is not bundled with Tonquill. Use an audio effect instead: motion sensors are not available instead." },
    });

    // Only whole words count; words joined by a dot are tested one by one.
    expectPasses ({ "process = myffunction, soundfile_player, ffunction2, fconstant_;",
                    "process = co.limiter_lad_stereo_x, vital_reverb, ba.tabulate;" });
}

TEST (SourceCheck, WordsInsideCommentsAndStringsPass)
{
    expectPasses ({
        "// ffunction soundfile limiter_lad_stereo import(\"/etc/x.lib\")\nprocess = _,_;",
        "/* fconstant\n fvariable vital_rev library(x) */ process = _,_;",
        "process = _,_ : par(i, 2, _ * nentry(\"mode[style:menu{'soundfile':0;'ffunction':1}]\", 0, 0, 1, 1));",
        "x = \"component(tubes.lib)\"; process = _,_;",
        "/*/ ffunction */ process = _,_;",
        "process = _,_; /* never closed ffunction",
        "process = _,_; // last line ffunction",
        "process = _,_; \"never closed ffunction import(",
    });
}

TEST (SourceCheck, Loads)
{
    // White space and comments may stand between the keyword, the parenthesis and the name. Names
    // may use lower-case letters, digits and underscores before ".lib". Only the form counts here:
    // a.lib passes although it is not in the embedded library table.
    expectPasses ({
        "import(\"stdfaust.lib\");\nprocess = _,_;",
        "tql = library(\"tonquill.lib\");",
        "import ( \"stdfaust.lib\" ) ;",
        "import\t(\n\"maths.lib\");",
        "x = component(\"a.lib\");",
        "x = component(\"my_lib2.lib\");",
        "import/* note */(\"stdfaust.lib\");",
    });

    // Three kinds of answer are told apart. A quoted name of the wrong form, or one whose quote
    // never closes, gets the bundled-libraries message. A keyword without a parenthesis and a
    // quoted name after it gets "must name a standard library". A well-formed name that is known
    // to be unavailable, such as tubes.lib, gets advice on what to use instead.
    expectMessages ({
        { "import(\"Stdfaust.lib\");", "'import" + kLibraryName },
        { "import(\"/usr/share/faust/stdfaust.lib\");", "'import" + kLibraryName },
        { "x = library(\"../tonquill.lib\");", "'library" + kLibraryName },
        { "x = component(\".lib\");", "'component" + kLibraryName },
        { "x = component(\"reverb.dsp\");", "'component" + kLibraryName },
        { "import(\"stdfaust.lib ok\");", "'import" + kLibraryName },
        { "import(\"stdfaust.lib", "'import" + kLibraryName },
        { "import(\"https://example.com/x.lib\");", "'import" + kLibraryName },
        { "import(\"my-lib.lib\");", "'import" + kLibraryName },
        { "import \"stdfaust.lib\";", "'import' must name a standard library." },
        { "import;", "'import' must name a standard library." },
        { "import(stdfaust);", "'import' must name a standard library." },
        { "library = 3; process = _,_;", "'library' must name a standard library." },
        { "x = component", "'component' must name a standard library." },
        { "import(\"tubes.lib\");", "tubes.lib is not bundled with Tonquill. Use aa.hardclip, aa.cubic1 or ef.cubicnl for tube-style saturation instead." },
        { "mi = library(\"mi.lib\");", "mi.lib is not bundled with Tonquill. Use pm.* physical models instead." },
        { "import(\"motion.lib\");", "motion.lib is not bundled with Tonquill. Use an audio effect instead: motion sensors are not available instead." },
    });
}

TEST (SourceCheck, ReportsOnlyTheFirstProblemInScanningOrder)
{
    // Words and loads compete by position in the source, not by kind: tubes.lib is reported before
    // the fconstant after it, and tabulateNd before the badly named import after it.
    expectMessages ({
        { "process = soundfile(\"a\", 1) : ffunction;", "'soundfile' is not allowed: generated effects can only process audio." },
        { "import(\"tubes.lib\"); x = fconstant;", "tubes.lib is not bundled with Tonquill. Use aa.hardclip, aa.cubic1 or ef.cubicnl for tube-style saturation instead." },
        { "x = ba.tabulateNd; import(\"x/y.lib\");", "'tabulateNd' is not bundled with Tonquill. Use ba.tabulate instead." },
    });
}

// Faust's lexer has no escapes in strings, ends line comments at a carriage return too, and
// reads <mdoc> blocks by other rules: each of these hides code from a lexer that reads otherwise.
TEST (SourceCheck, ReadsTheSourceAsFaustDoes)
{
    // In the soundfile case the first string holds just one backslash. A lexer with escapes would
    // run on to the quote before the s and take the word soundfile for string text. In the <mdoc>
    // cases a quote or comment mark in one block would pair up with its partner in the next and
    // swallow the code between them. The tag is therefore refused wherever it occurs as code, even
    // around a harmless equation.
    expectMessages ({
        { "// note\rimport(\"/tmp/evil.lib\");\nprocess = _,_;", "'import" + kLibraryName },
        { "// note\rprocess = ffunction(int system(char*), <stdlib.h>, \"\");", "'ffunction' is not allowed: generated effects can only process audio." },
        { "process = _,_ : hbargraph(\"a\\\", 0, 1), _; import(\"/tmp/evil.lib\"); x = \"\\\";",
          "'import" + kLibraryName },
        { "x = \"\\\"; y = soundfile(\"s\", 1); z = \"\\\";", "'soundfile' is not allowed: generated effects can only process audio." },
        { "process = _,_;\n<mdoc> \" </mdoc>\nimport(\"/tmp/evil.lib\");\n<mdoc> \" </mdoc>", "'<mdoc>' is not allowed: generated effects can only process audio." },
        { "<mdoc>/*</mdoc> x = ffunction(int f(), <a.h>, \"\"); <mdoc>*/</mdoc>", "'<mdoc>' is not allowed: generated effects can only process audio." },
        { "process = _,_; <mdoc><equation>process</equation></mdoc>", "'<mdoc>' is not allowed: generated effects can only process audio." },
    });

    // A tag in a comment or a string is no tag; a carriage return also ends a comment that
    // holds nothing dangerous.
    expectPasses ({ "// <mdoc>\nprocess = _,_;", "process = _,_ : hbargraph(\"<mdoc>\", 0, 1), _;",
                    "// one\r// two\r\nprocess = _,_;\r\n" });
}
