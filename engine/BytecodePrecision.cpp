/*
 * Collects the float literals of generated C++ text and puts their exact values back into
 * interpreter bytecode that was printed with fewer digits. The text goes through add character by
 * character, and each complete literal is filed, with both signs, under the seven-digit form the
 * bytecode would show. restorePrecision then walks the bytecode line by line, picks out the real
 * numbers by the layout of the line and looks each one up in that table. The table must therefore
 * be filled first, and one number that can't be settled makes the whole restore fail.
 */
#include "BytecodePrecision.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tonquill
{
namespace
{
bool isWordChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

bool isNumberChar (char c, const std::string& token)
{
    if ((c >= '0' && c <= '9') || c == '.' || c == 'e')
        return true;
    // A sign only right after the exponent's e.
    return (c == '+' || c == '-') && ! token.empty() && token.back() == 'e';
}

// As the bytecode writer prints a float: an ostream with precision 7.
std::string printedForm (float value)
{
    char text[48];
    std::snprintf (text, sizeof (text), "%.7g", static_cast<double> (value));
    return text;
}

std::string fullForm (float value)
{
    // Nine significant digits tell any two floats apart. The float nearest one third prints as
    // 0.3333333 with seven digits, which reads back one unit too low, while 0.333333343 reads back
    // exactly.
    char text[48];
    std::snprintf (text, sizeof (text), "%.9g", static_cast<double> (value));
    return text;
}

// The whole of 'text' as a float, without locale.
bool parseFloat (const std::string& text, float& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtof (text.c_str(), &end);
    return end == text.c_str() + text.size();
}

struct Word
{
    size_t begin, end;
};

std::vector<Word> wordsOf (const std::string& line)
{
    std::vector<Word> words;
    size_t at = 0;
    while (at < line.size())
    {
        const size_t begin = line.find_first_not_of (' ', at);
        if (begin == std::string::npos)
            break;
        // After the last word find returns npos, the largest size_t, so min gives the end of the
        // line.
        const size_t end = std::min (line.find (' ', begin), line.size());
        words.push_back ({ begin, end });
        at = end;
    }
    return words;
}
} // namespace

void FloatLiterals::add (const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i)
    {
        const char c = data[i];
        if (! token.empty() && isNumberChar (c, token))
        {
            token.push_back (c);
            continue;
        }
        // Only the f suffix completes a literal. A number ended by anything else, such as an array
        // index, is dropped below.
        if (! token.empty() && c == 'f')
        {
            endToken();
            inWord = true;
            continue;
        }

        token.clear();
        // A number starts only outside a word, so the digits in x1f or the tail of 0x1f are not
        // taken for a literal.
        if (! inWord && ((c >= '0' && c <= '9') || c == '.'))
            token.push_back (c);
        inWord = isWordChar (c);
    }
}

void FloatLiterals::finish()
{
    token.clear();
    inWord = false;
}

void FloatLiterals::endToken()
{
    float value = 0.0f;
    if (parseFloat (token, value) && std::isfinite (value))
    {
        // The minus sign stands outside the literal in C++ text but belongs to the number in
        // bytecode, so both signs are filed.
        for (const float signedValue : { value, -value })
        {
            auto& values = byPrintedForm[printedForm (signedValue)];
            if (std::find (values.begin(), values.end(), signedValue) == values.end())
                values.push_back (signedValue);
        }
    }
    token.clear();
}

bool FloatLiterals::exactForm (const std::string& printed, std::string& exact) const
{
    const auto found = byPrintedForm.find (printed);
    if (found != byPrintedForm.end())
    {
        // Two literals can share a printed form: 16777216.0f and 16777218.0f both give
        // 1.677722e+07, and nothing tells which one was meant.
        if (found->second.size() != 1)
            return false;
        exact = fullForm (found->second.front());
        return true;
    }

    // Numbers of the interpreter's own, such as a loop's zero, are whole.
    float value = 0.0f;
    // NaN fails the comparison with its own trunc, and infinity fails the size limit.
    if (! parseFloat (printed, value) || value != std::trunc (value) || std::fabs (value) > 16777216.0f)
        return false;
    exact = printed;
    return true;
}

bool FloatLiterals::restorePrecision (std::string& bytecode) const
{
    std::string result;
    result.reserve (bytecode.size() + bytecode.size() / 4);

    bool samplesNext = false;
    size_t at = 0;
    while (at < bytecode.size())
    {
        size_t end = bytecode.find ('\n', at);
        if (end == std::string::npos)
            end = bytecode.size();
        const std::string line = bytecode.substr (at, end - at);
        at = end + 1;

        const auto words = wordsOf (line);
        const auto word = [&line, &words] (size_t i) { return line.substr (words[i].begin, words[i].end - words[i].begin); };

        // Indices of the words that are real numbers.
        std::vector<size_t> reals;
        if (samplesNext)
        {
            // The values a kBlockStoreReal instruction stores.
            samplesNext = false;
            for (size_t i = 0; i < words.size(); ++i)
                reals.push_back (i);
        }
        else if (words.size() >= 4 && word (0) == "opcode")
        {
            if (word (2) == "kBlockStoreReal")
                samplesNext = true;
            else if (word (3) == "int")
            {
                // opcode N name int I real R offset1 A offset2 B [name S]
                if (words.size() < 7 || word (5) != "real")
                    return false;
                reals.push_back (6);
            }
            else if (word (3) == "offset")
            {
                // A control or group: its quoted label and value may hold spaces, the
                // numbers close the line as init X min X max X step X.
                static const char* const names[] = { "init", "min", "max", "step" };
                if (words.size() < 8)
                    return false;
                const size_t first = words.size() - 8;
                for (size_t k = 0; k < 4; ++k)
                {
                    if (word (first + 2 * k) != names[k])
                        return false;
                    reals.push_back (first + 2 * k + 1);
                }
            }
        }

        size_t copied = 0;
        for (const size_t i : reals)
        {
            std::string exact;
            if (! exactForm (word (i), exact))
                return false;
            // Copies the text between the numbers unchanged, so spacing and quoted labels survive
            // although the numbers change length.
            result.append (line, copied, words[i].begin - copied);
            result += exact;
            copied = words[i].end;
        }
        result.append (line, copied, std::string::npos);
        if (end < bytecode.size())
            result.push_back ('\n');
    }

    // The text is replaced only here, so a failure on an earlier line leaves the caller's string
    // as it came.
    bytecode = std::move (result);
    return true;
}

} // namespace tonquill
