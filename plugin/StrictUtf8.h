#pragma once

#include <cstddef>

/** UTF-8 as the framework writes it: no overlong forms, surrogates or code points beyond
    U+10FFFF, which its readers step over in ways that disagree (an overlong "/" reads as a
    path separator in one place and as two bytes in another). */
namespace StrictUtf8
{
    bool isValid (const char* text, size_t size);
}
