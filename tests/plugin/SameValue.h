#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

/** Same types and values all the way down (the framework's == compares objects by identity).
    As written: doubles within the 15 decimals a file holds, and a number that can't be written
    (an infinity) the same as null. */
inline bool sameValue (const juce::var& a, const juce::var& b, bool asWritten = false)
{
    if (asWritten && a.isDouble() && ! std::isfinite ((double) a))
        return b.isVoid();

    if (a.isInt() != b.isInt() || a.isInt64() != b.isInt64() || a.isDouble() != b.isDouble()
        || a.isString() != b.isString() || a.isBool() != b.isBool() || a.isVoid() != b.isVoid())
        return false;

    if (auto* x = a.getArray())
    {
        auto* y = b.getArray();

        if (y == nullptr || x->size() != y->size())
            return false;

        for (int i = 0; i < x->size(); ++i)
            if (! sameValue (x->getReference (i), y->getReference (i), asWritten))
                return false;

        return true;
    }

    if (auto* x = a.getDynamicObject())
    {
        auto* y = b.getDynamicObject();

        if (y == nullptr || x->getProperties().size() != y->getProperties().size())
            return false;

        for (int i = 0; i < x->getProperties().size(); ++i)
            if (x->getProperties().getName (i) != y->getProperties().getName (i)
                || ! sameValue (x->getProperties().getValueAt (i), y->getProperties().getValueAt (i), asWritten))
                return false;

        return true;
    }

    if (b.getArray() != nullptr || b.getDynamicObject() != nullptr)
        return false;

    if (a.isDouble())
    {
        const auto x = (double) a, y = (double) b;

        if (std::isnan (x) || std::isnan (y))
            return std::isnan (x) && std::isnan (y);

        return asWritten ? std::abs (x - y) <= 1e-15 + 1e-15 * std::abs (x) : x == y;
    }

    return a == b;
}
