/*
 * Hands state blocks to StateXml::read and checks which come back as XML and which as null. The
 * helpers wrap a text in the framework's binary form, four magic bytes and a 32-bit length before
 * the text, and pass the block to the reader. The tests cover agreement with the framework's own
 * writer and reader, refused markup and bytes, and the limits, which are taken from the StateXml
 * constants and tried at the bound and just past it.
 */
#include "StateXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    // A negative claimedLength writes the true UTF-8 byte count; zero or more is written as it
    // stands, so a test can claim a length that does not match the text.
    juce::MemoryBlock wrapText (const juce::String& text, int claimedLength = -1)
    {
        juce::MemoryBlock block;
        block.append ("\x56\x43\x32\x21", 4);
        const auto length = (juce::uint32) (claimedLength >= 0 ? claimedLength : (int) text.getNumBytesAsUTF8());
        block.append (&length, 4);
        block.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
        return block;
    }

    std::unique_ptr<juce::XmlElement> readBlock (const juce::MemoryBlock& block)
    {
        return StateXml::read (block.getData(), block.getSize());
    }

    // Goes through a juce::String, so malformed bytes and texts with a zero inside have to be put
    // into a block by hand instead.
    bool reads (const juce::String& text)
    {
        return readBlock (wrapText (text)) != nullptr;
    }
}

TEST (StateXml, ReadsWhatTheFrameworkWrites)
{
    juce::XmlElement state ("TonquillState");
    // Quotes, angle brackets, ampersands and line breaks have to be escaped by the writer, so the
    // round trip covers the reader's decoding too.
    state.setAttribute ("source", "import(\"stdfaust.lib\");\nf = hslider(\"Freq [unit:Hz]\", 800, 20, 2e4, 1);\n"
                                  "process = fi.lowpass(2, f), _ : *(a <= b), (x == y) & 1;");
    state.setAttribute ("request", juce::String::fromUTF8 ("it's \"bright\" <sharp> & caf\xc3\xa9\r\n\t"));

    for (int i = 0; i < 9; ++i)
    {
        auto* param = state.createNewChildElement ("PARAM");
        param->setAttribute ("id", "knob" + juce::String (i + 1));
        param->setAttribute ("value", 0.125 * i);
    }

    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (state, block);

    const auto xml = readBlock (block);
    ASSERT_NE (xml, nullptr);
    // Passing false makes the order of the attributes count as well.
    EXPECT_TRUE (xml->isEquivalentTo (&state, false));
    EXPECT_TRUE (xml->isEquivalentTo (juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()).get(), false));

    // A length beyond the block reads what is there, as the framework does.
    EXPECT_NE (readBlock (wrapText ("<TonquillState a='1'/>", 1000)), nullptr);
    EXPECT_EQ (readBlock (wrapText ("<TonquillState/>", 0)), nullptr);

    auto wrongMagic = wrapText ("<TonquillState/>");
    // Only the first magic byte changes; length and text stay valid, so the refusal comes from the
    // magic.
    static_cast<char*> (wrongMagic.getData())[0] = 'x';
    EXPECT_EQ (readBlock (wrongMagic), nullptr);
    EXPECT_EQ (StateXml::read (nullptr, 100), nullptr);
}

TEST (StateXml, BoundsElementsAndAttributesWhateverTheContext)
{
    // The root counts too.
    const auto children = [] (int count) { return "<r>" + juce::String::repeatedString ("<b/>", count) + "</r>"; };
    EXPECT_TRUE (reads (children (StateXml::maxElements - 1)));
    EXPECT_FALSE (reads (children (StateXml::maxElements)));

    // One name repeats, so the bound is on attributes as written, not on distinct names, and the
    // blanks and line break around the equals sign must not hide one from the count.
    const auto attributes = [] (int count) { return "<r" + juce::String::repeatedString (" a = \n'1'", count) + "/>"; };
    EXPECT_TRUE (reads (attributes (StateXml::maxAttributes)));
    EXPECT_FALSE (reads (attributes (StateXml::maxAttributes + 1)));

    // An attribute value behind a comment counts too.
    EXPECT_FALSE (reads ("<r" + juce::String::repeatedString (" a=<!-- -->'1'", StateXml::maxAttributes + 1) + "/>"));

    // Equals signs in a written value are no attributes: sources have plenty.
    juce::XmlElement state ("TonquillState");
    // Each repeat holds three equals signs, 15000 in all, within a single attribute value.
    state.setAttribute ("source", juce::String::repeatedString ("a = \"x\" == <y>;\n", 5000));
    EXPECT_TRUE (reads (state.toString (juce::XmlElement::TextFormat().singleLine())));

    // A processing instruction only as the declaration in front.
    EXPECT_TRUE (reads (" \n<?xml version=\"1.0\"?><r/>"));
    EXPECT_FALSE (reads ("<r><?p?>text</r>"));
    EXPECT_FALSE (reads ("<?xml version=\"1.0\"?><?p?><r/>"));

    // Only UTF-8 the framework writes and reads alike.
    EXPECT_TRUE (reads (juce::String::fromUTF8 ("<r a=\"caf\xc3\xa9 \xf0\x9f\x98\x80\"/>")));

    // In order: an overlong two-byte form of 'r' (0x72), the surrogate U+D800, U+110000 just past
    // the last code point, a byte that starts no sequence, and a two-byte sequence cut off by the
    // end of the text.
    for (const char* bytes : { "<r\xc1\xb2/>", "<r a='\xed\xa0\x80'/>", "<r a='\xf4\x90\x80\x80'/>", "<r a='\xff'/>", "<r a='\xc3" })
    {
        juce::MemoryBlock block;
        block.append ("\x56\x43\x32\x21", 4);
        const auto length = (juce::uint32) std::strlen (bytes);
        block.append (&length, 4);
        block.append (bytes, length);
        EXPECT_EQ (readBlock (block), nullptr) << bytes;
    }

    // Elements in an entity name, parsed apart from the text.
    EXPECT_FALSE (reads ("<r>&<a/>;</r>"));

    // Character references and names cut short by the end of the text.
    for (const char* text : { "<r>&#xa", "<r a='&#x1F", "<r>&#12", "<r>&#", "<r>&", "<r", "<r ", "<r a" })
        EXPECT_EQ (readBlock (wrapText (text)), nullptr) << text;

    // No document type: its entities could expand without end.
    EXPECT_FALSE (reads ("<!DOCTYPE r [<!ENTITY a \"x\">]><r>&a;</r>"));
    EXPECT_FALSE (reads ("<!DOCTYPE r><r/>"));
}

TEST (StateXml, ReadsEntitiesCommentsAndTextAsTheFrameworkDoes)
{
    struct Case
    {
        const char* text;
        const char* value; // the attribute v of the root, or null when the text is refused
    };

    // Entity names match in any case. &#55357; is 0xD83D, half of a surrogate pair, and still
    // decodes to ed a0 bd, although a surrogate written as raw bytes is refused in the test above.
    const Case cases[] = {
        { "<r v=\"&lt;&GT;&Amp;&quot;&apos;\"/>", "<>&\"'" },
        { "<r v='&#65;&#x42;&#X43;&#x1F600;&#55357;'/>", "ABC\xf0\x9f\x98\x80\xed\xa0\xbd" },
        { "<r v = \n 'a\"b' ></r>", "a\"b" },
        { "\xef\xbb\xbf<!-- c --> <r v='1'><!-- <a/> --><![CDATA[ <a/> & ]]>text &amp; more<b/></r> trailing <x", "1" },
        { "<r v='<raw>'><a></b></r>", "<raw>" }, // closing tags are not matched by name
        { "<r v='&nbsp;'/>", nullptr },
        { "<r v='&#0;'/>", nullptr },
        { "<r v='&#x110000;'/>", nullptr },
        { "<r v='&#12345678;'/>", nullptr },
        { "<r v='&lt'/>", nullptr },
        { "<r>&bogus;</r>", nullptr },
        { "<r v/>", nullptr },
        { "<r v='1'>", nullptr },
        { "<r><a></r>", nullptr },
        { "<r><!-- open </r>", nullptr },
        { "text<r/>", nullptr },
        { "<r base64:v='4.AAAA'/>", nullptr },
    };

    // The text ends at a zero byte.
    const char zeroInside[] = "<r v='1'/>\0<y";
    juce::MemoryBlock block;
    block.append ("\x56\x43\x32\x21", 4);
    // Subtracting one drops only the terminator the compiler adds: 13 bytes remain, the 10 of the
    // element, the zero and the two behind it.
    const auto length = (juce::uint32) sizeof (zeroInside) - 1;
    block.append (&length, 4);
    block.append (zeroInside, length);
    ASSERT_NE (readBlock (block), nullptr);

    for (const auto& c : cases)
    {
        const auto xml = readBlock (wrapText (juce::String::fromUTF8 (c.text)));

        if (c.value == nullptr)
        {
            EXPECT_EQ (xml, nullptr) << c.text;
        }
        else
        {
            ASSERT_NE (xml, nullptr) << c.text;
            EXPECT_EQ (xml->getStringAttribute ("v"), juce::String::fromUTF8 (c.value)) << c.text;
        }
    }
}

TEST (StateXml, BoundsTheBlockAndEachAttribute)
{
    // The limits hold for what a value decodes to, however it is written.
    const auto withValue = [] (const juce::String& escaped) { return wrapText ("<r v='" + escaped + "'/>"); };
    const auto longest = (int) StateXml::maxAttributeBytes;

    EXPECT_NE (readBlock (withValue (juce::String::repeatedString ("x", longest))), nullptr);
    EXPECT_EQ (readBlock (withValue (juce::String::repeatedString ("x", longest + 1))), nullptr);
    // Four bytes of text decode to one, so this text is four times the limit and its value exactly
    // at it. The &#233; in the next check adds two UTF-8 bytes to the value and tips it over.
    EXPECT_NE (readBlock (withValue (juce::String::repeatedString ("&lt;", longest))), nullptr);
    EXPECT_EQ (readBlock (withValue (juce::String::repeatedString ("&lt;", longest) + "&#233;")), nullptr);

    auto block = withValue ("x");
    // The added space is zero-filled and the claimed length stays as it was, so the text is still
    // valid and the block's size alone causes the refusal.
    block.setSize (StateXml::maxBytes + 1, true);
    EXPECT_EQ (readBlock (block), nullptr);
}
