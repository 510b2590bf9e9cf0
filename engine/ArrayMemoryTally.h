#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tonquill
{

// Adds up the bytes of the fixed-size arrays declared in generated C++ text, one line at a time.
// Text may arrive in pieces of any size; call finish() after the last piece.
class ArrayMemoryTally
{
public:
    static constexpr std::uint64_t limitBytes = 268435456;    // 256 MiB

    void add (const char* data, size_t size);
    void finish();
    std::uint64_t bytes() const { return total; }

    // The part of bytes() declared static: tables every instance of an effect shares.
    std::uint64_t staticBytes() const { return staticTotal; }

private:
    void countLine();

    std::string line;
    std::uint64_t total = 0;
    std::uint64_t staticTotal = 0;
};

} // namespace tonquill
