#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The XML inside a plug-in state block, in the framework's binary wrapping
    (a magic number, the text's length, the UTF-8 text). */
namespace StateXml
{
    // Far above the ten elements and three dozen attributes a state holds.
    constexpr int maxElements = 256;
    constexpr int maxAttributes = 1024;

    // Bytes of a whole block, and of one attribute's value as UTF-8.
    constexpr size_t maxBytes = 32 * 1024 * 1024;
    constexpr size_t maxAttributeBytes = 4 * 1024 * 1024;

    /** The element of a block, or null when the block holds none, its text is
        not strict UTF-8, it is beyond one of the limits above, or it holds a
        document type, a processing instruction
        other than the declaration in front, an entity other than the five
        predefined ones and character references, or an attribute named as
        binary data ("base64:...", which the tree conversion would decode at
        whatever size it states). Text and comments are skipped. Takes time
        linear in the block's size (the framework's parser takes the square of
        an attribute's references). */
    std::unique_ptr<juce::XmlElement> read (const void* data, size_t size);
}
