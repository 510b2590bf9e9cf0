/*
 * Walks the bytes once from front to back, stepping over eight at a time while they are ASCII and
 * otherwise decoding one character, and returns false at the first malformed sequence. An empty
 * text is valid.
 */
#include "StrictUtf8.h"

#include <cstdint>
#include <cstring>

namespace StrictUtf8
{
    bool isValid (const char* text, size_t size)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*> (text);

        for (size_t i = 0; i < size;)
        {
            // Eight ASCII bytes at a time.
            if (i + 8 <= size)
            {
                std::uint64_t word;
                std::memcpy (&word, bytes + i, 8);

                if ((word & 0x8080808080808080u) == 0)
                {
                    i += 8;
                    continue;
                }
            }

            const auto lead = bytes[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            const size_t extra = lead >= 0xf0 ? 3 : (lead >= 0xe0 ? 2 : 1);
            const std::uint32_t lowest = extra == 3 ? 0x10000 : (extra == 2 ? 0x800 : 0x80);

            // i + extra is the index of the last byte needed, so a sequence cut off by the end
            // fails here, before that byte is read.
            if (lead < 0xc0 || lead >= 0xf8 || i + extra >= size)
                return false;

            auto value = (std::uint32_t) (lead & (0x3f >> extra));

            for (size_t k = 1; k <= extra; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

                value = (value << 6) | (bytes[i + k] & 0x3fu);
            }

            // For example, C0 AF decodes to 0x2F, below the two-byte minimum of 0x80, and is
            // rejected.
            if (value < lowest || value > 0x10ffff || (value >= 0xd800 && value < 0xe000))
                return false;

            i += extra + 1;
        }

        return true;
    }
}
