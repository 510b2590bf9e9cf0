#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

namespace tonquill
{

// libfaust 2.54.9 writes the real numbers of interpreter bytecode with seven significant
// digits, which loses up to a few units in the last place of a float. The C++ text of the
// same source spells every constant in full: this collects its float literals and gives the
// bytecode's numbers back their exact values.
class FloatLiterals
{
public:
    // Text may arrive in pieces of any size; call finish() after the last piece.
    void add (const char* data, size_t size);
    void finish();

    // Rewrites every real number in the bytecode text with nine digits, the literal it was
    // printed from. False, leaving the text unusable, when a number matches no literal (and is
    // not a whole number) or several different ones.
    bool restorePrecision (std::string& bytecode) const;

private:
    void endToken();
    bool exactForm (const std::string& printed, std::string& exact) const;

    std::unordered_map<std::string, std::vector<float>> byPrintedForm;
    std::string token;
    bool inWord = false;    // the previous character continues a name or number
};

} // namespace tonquill
