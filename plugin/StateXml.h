#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The XML inside a plug-in state block, in the framework's binary wrapping
    (a magic number, the text's length, the UTF-8 text). */
namespace StateXml
{
    // Far above the dozen elements and three dozen attributes a state holds.
    constexpr int maxElements = 256;
    constexpr int maxAttributes = 1024;

    /** The element of a block as the framework's reader gives it, or null when
        the block holds none. A text that could open more than maxElements
        elements or maxAttributes attributes, or that declares a document type,
        is refused before it is parsed: the parser recurses once per nested
        element and expands the entities such a declaration defines. */
    std::unique_ptr<juce::XmlElement> read (const void* data, size_t size);
}
