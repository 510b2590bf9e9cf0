/*
 * Compares generated prompts byte for byte with a stored rules text and checks the reverse path,
 * from a model's reply back to Faust code. The expected rules are read from a fixture, and
 * afterTemplate strips them so that the layout tests compare only the part that varies. The
 * recognition tests look for the first line of the rules, which is how a pasted prompt is told
 * apart from a reply. The last test joins both halves by feeding built prompts to the extractor.
 */
#include "PromptBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

using tonquill::buildEffectPrompt;
using tonquill::buildFixPrompt;
using tonquill::extractFaustCode;
using tonquill::isTonquillRequest;

namespace
{
// TONQUILL_ENGINE_FIXTURES must be a string literal supplied by the build, without a trailing
// slash.
std::string fixturePath (const std::string& name)
{
    return std::string (TONQUILL_ENGINE_FIXTURES) + "/" + name;
}

// The rules text as a separate file, byte for byte.
const std::string& expectedTemplate()
{
    // Read on the first call and kept for the rest of the run, so the returned reference stays
    // valid. A missing file yields an empty string, not an error.
    static const std::string text = []
    {
        // Binary mode prevents line-end translation, which would upset the byte count and the
        // exact comparisons.
        std::ifstream in (fixturePath ("prompt-template.txt"), std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
    return text;
}

// Has no line feed, so the recognition tests can put other text straight after it or cut off its
// last character.
const std::string kFirstLine = "Write one audio effect in the Faust language (version 2.88) for a stereo plugin.";

// The part of a prompt after the rules text; fails the test when the rules are not there.
std::string afterTemplate (const std::string& prompt)
{
    // compare clips its range to the prompt's length, so a short prompt fails the check without
    // throwing. The check is not fatal and the function goes on, and substr would throw on such a
    // prompt, hence the size test in the return.
    const auto& rules = expectedTemplate();
    EXPECT_EQ (prompt.compare (0, rules.size(), rules), 0) << "prompt does not start with the rules";
    return prompt.size() >= rules.size() ? prompt.substr (rules.size()) : std::string();
}
} // namespace

TEST (PromptTemplate, FixtureIsTheSixtyOneLineAsciiText)
{
    const auto& rules = expectedTemplate();
    // Has to stop the test here, because back() on an empty string is undefined.
    ASSERT_FALSE (rules.empty());
    EXPECT_EQ (rules.size(), 4258u);
    // Together with the line feed required at the very end, 61 line feeds mean 61 complete lines.
    EXPECT_EQ (std::count (rules.begin(), rules.end(), '\n'), 61);
    EXPECT_EQ (rules.back(), '\n');
    EXPECT_EQ (rules.compare (0, kFirstLine.size() + 1, kFirstLine + "\n"), 0);
    // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it is
    // unsigned they fail the upper one. Tabs and carriage returns fail too.
    for (auto c : rules)
        EXPECT_TRUE (c == '\n' || (c >= 0x20 && c < 0x7f)) << int (c);
}

TEST (PromptTemplate, PromptStartsWithTheExactRules)
{
    // An empty request still gets its heading and its closing line feed, which leaves a blank line
    // at the end.
    const auto prompt = buildEffectPrompt ("", "");
    EXPECT_EQ (prompt, expectedTemplate() + "\nThe effect I want:\n\n");
}

TEST (EffectPrompt, ContextAndRequestLayout)
{
    struct Case
    {
        // Printed on failure, since several cases differ only in white space.
        const char* name;
        std::string request, context, tail;
    };
    const std::string about = "\nAbout my project, so the effect suits it:\n";
    // Context is trimmed of spaces, tabs, carriage returns and line feeds at both ends, and its
    // section disappears when nothing remains. The request is copied as it stands and one line
    // feed is added, so "shimmer\n" ends in two.
    const Case cases[] = {
        { "no context", "a warm tape delay", "", "\nThe effect I want:\na warm tape delay\n" },
        { "blank context", "a warm tape delay", "  \n \n\n  ", "\nThe effect I want:\na warm tape delay\n" },
        { "tabs and CR count as blank", "x", "\t\r\n\t", "\nThe effect I want:\nx\n" },
        { "context trimmed", "x", "\n\n- Tempo: 120 BPM\n- Key: A minor\n\n\n",
          about + "- Tempo: 120 BPM\n- Key: A minor\n\nThe effect I want:\nx\n" },
        { "CR LF context keeps inner CR", "x", "\r\n- Host: Ardour\r\n- Key: C major\r\n",
          about + "- Host: Ardour\r\n- Key: C major\n\nThe effect I want:\nx\n" },
        { "vertical tab is not blank", "x", "\v", about + "\v\n\nThe effect I want:\nx\n" },
        { "request untouched", "  dark\n  hall \t", "", "\nThe effect I want:\n  dark\n  hall \t\n" },
        { "request ending in a line feed", "shimmer\n", "", "\nThe effect I want:\nshimmer\n\n" },
        { "empty request", "", "- Key: D minor", about + "- Key: D minor\n\nThe effect I want:\n\n" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (afterTemplate (buildEffectPrompt (c.request, c.context)), c.tail) << c.name;
}

TEST (FixPrompt, WithCodeAndContext)
{
    // The arguments are request, code, error and context, four strings that would still compile if
    // swapped. Only code and context are trimmed: the request and the error keep their own line
    // feed, so each is followed by three in a row here.
    const auto prompt = buildFixPrompt ("a gentle chorus\n",
                                        "\n\nimport(\"stdfaust.lib\");\nprocess = _;\n\n",
                                        "process has 1 input, needs 2\n",
                                        "- Tempo: 96 BPM\n");
    EXPECT_EQ (afterTemplate (prompt),
               "\nAbout my project, so the effect suits it:\n- Tempo: 96 BPM\n"
               "\nThe effect I want:\na gentle chorus\n"
               "\n\nThis attempt failed:\n```faust\nimport(\"stdfaust.lib\");\nprocess = _;\n```\n"
               "\nThe plugin reported:\nprocess has 1 input, needs 2\n"
               "\n\nFix the problem while keeping the sound I asked for.\n");
}

TEST (FixPrompt, BlankCodeLeavesAnEmptyBlock)
{
    // Blank code must not leave an empty line, so the closing fence directly follows the opening
    // one.
    for (const char* code : { "", " \r\n\t\n" })
    {
        const auto prompt = buildFixPrompt ("fuzz", code, "The code is empty.", "");
        EXPECT_EQ (afterTemplate (prompt),
                   "\nThe effect I want:\nfuzz"
                   "\n\nThis attempt failed:\n```faust\n```\n"
                   "\nThe plugin reported:\nThe code is empty."
                   "\n\nFix the problem while keeping the sound I asked for.\n") << '"' << code << '"';
    }
}

TEST (IsTonquillRequest, RecognisesOwnPromptsOnly)
{
    EXPECT_TRUE (isTonquillRequest (buildEffectPrompt ("a phaser", "")));
    EXPECT_TRUE (isTonquillRequest (buildFixPrompt ("a phaser", "process = _;", "error", "- Key: E minor")));
    // The first line counts anywhere in the text, even after other words and with more text behind
    // it.
    EXPECT_TRUE (isTonquillRequest ("Copied:\r\n" + kFirstLine + " and more"));

    EXPECT_FALSE (isTonquillRequest (""));
    // Dropping just the final full stop is enough to lose the match, and so is a change of case.
    EXPECT_FALSE (isTonquillRequest (kFirstLine.substr (0, kFirstLine.size() - 1)));
    EXPECT_FALSE (isTonquillRequest ("write one audio effect in the faust language (version 2.88) for a stereo plugin."));
    EXPECT_FALSE (isTonquillRequest ("```faust\nimport(\"stdfaust.lib\");\nprocess = _,_;\n```\n"));
}

TEST (ExtractFaustCode, Replies)
{
    struct Case
    {
        const char* name;
        std::string reply, code;
    };
    const std::string body = "import(\"stdfaust.lib\");\nprocess = _,_;\n";
    // A tag that starts with "faust" in any case wins over earlier blocks, and even an empty one
    // settles the answer. Other blocks count only if they contain "process". Text without fences
    // must contain both "process" and a semicolon. Code that is found gets trimmed and ends in one
    // line feed, so the "\r\n" before a closing fence becomes "\n" while inner carriage returns
    // stay.
    const Case cases[] = {
        { "faust block", "```faust\n" + body + "```", body },
        { "prose, faust block, untagged block",
          "Here is a gentle delay.\n```faust\n" + body + "```\nOr simpler:\n```\nprocess = *(0.5), *(0.5);\n```\nEnjoy!",
          body },
        { "text block first, Faust block second", "```text\nprocess = a;\n```\nThen:\n```Faust\nprocess = b;\n```\n",
          "process = b;\n" },
        { "tag with spaces and capitals", "```  FAUST  \n" + body + "```", body },
        { "tag faustcode", "```faustcode\n" + body + "```", body },
        { "tag faust2", "```faust2\n" + body + "```", body },
        { "untagged block", "Try this:\n```\n" + body + "```\n", body },
        { "block tagged dsp", "```dsp\n" + body + "```\n", body },
        { "tag fau is not faust", "```fau\nx = 1;\n```\n", "" },
        { "body trimmed", "```faust\n\n\n  process = _,_;  \n\n```", "process = _,_;\n" },
        { "CR LF line ends", "Here:\r\n```faust\r\nimport(\"stdfaust.lib\");\r\nprocess = _,_;\r\n```\r\nDone.\r\n",
          "import(\"stdfaust.lib\");\r\nprocess = _,_;\n" },
        { "closing fence inside a line", "```faust\nprocess = _,_; ```\nmore prose", "process = _,_;\n" },
        { "unclosed faust block", "Sure:\n```faust\n" + body + "\n\n", body },
        { "unclosed untagged block with process", "```\nprocess = _,_;", "process = _,_;\n" },
        { "empty faust block ends the search", "```faust\n```\n```faust\n" + body + "```\n", "" },
        { "blank faust block ends the search", "```faust\n \n```\n```\n" + body + "```\n", "" },
        { "one line without a line feed", "```faust process = _,_; ```", "" },
        { "bare code", "process = _,_;", "process = _,_;\n" },
        { "bare code with blank lines", "\r\n\n  import(\"stdfaust.lib\");\n  process = _,_;\n\n", "import(\"stdfaust.lib\");\n  process = _,_;\n" },
        { "bare code and a stray fence", "process = _,_;\n```\n", "" },
        { "process only outside the blocks", "process = _,_;\n```\nhello\n```\n", "" },
        { "process is case-sensitive", "```\nProcess = _,_;\n```\n", "" },
        { "bare text without semicolon", "I would process it with a reverb", "" },
        { "bare text without process", "x = 1;", "" },
        { "empty reply", "", "" },
        { "closing fence does not open a block", "```\nhello\n```faust\nprocess = _;\n```\n", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (extractFaustCode (c.reply), c.code) << c.name;
}

TEST (ExtractFaustCode, OwnPromptLooksLikeAReply)
{
    // The rules end in a faust fence, so a pasted prompt yields text; callers test
    // isTonquillRequest before they take it for code.
    const auto prompt = buildEffectPrompt ("a dark reverb", "");
    EXPECT_EQ (extractFaustCode (prompt), "The effect I want:\na dark reverb\n");
    EXPECT_TRUE (isTonquillRequest (prompt));

    const auto fix = buildFixPrompt ("a dark reverb", "process = _;", "error", "");
    // Only the presence of text matters here, as the point is that extraction alone cannot tell a
    // pasted prompt from a reply.
    EXPECT_FALSE (extractFaustCode (fix).empty());
    EXPECT_TRUE (isTonquillRequest (fix));
}
