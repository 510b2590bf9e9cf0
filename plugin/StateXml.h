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

    /** True when the text can open at most maxElements elements and
        maxAttributes attributes whatever its context, holds no processing
        instruction but one in front and no entity named from '<' on, and
        declares no document type. */
    bool withinLimits (const juce::String& text);

    /** The element of a block as the framework's reader gives it, or null when
        the block holds none, its text is not UTF-8 or it is not within the
        limits above, or an attribute is named as binary data ("base64:...").
        The parser recurses once per nested element, loops for ever on text
        after a processing instruction inside an element, and expands the
        entities a document type defines, also into themselves. */
    std::unique_ptr<juce::XmlElement> read (const void* data, size_t size);
}
