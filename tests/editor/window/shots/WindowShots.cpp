// Pictures of the whole plug-in window in each state of the request flow, taken from the screen
// while the real window (OpenGL background and all) shows: tonquill_window_shots <folder> [look…].
// Writes <folder>/<look>/<nn>-<state>.png.

#include "MenuWindows.h"
#include "ScreenCapture.h"
#include "XlibThreads.h"
#include "WindowHarness.h"

#include <cstdlib>
#include <iostream>

void ignoreXErrors();

using namespace window;

namespace
{
// Heavy enough that the window can be seen building.
const char* const slowEffect = "import(\"stdfaust.lib\");\n"
                               "process = re.zita_rev1_stereo(0, 200, 6000, 3, 4, 48000) : par(i, 2, *(0.5));";

class Shots
{
public:
    Shots (juce::File folder, const Theme& look) : out (folder.getChildFile (look.id)), theme (look)
    {
        out.createDirectory();
    }

    void take (TonquillEditor& editor, const juce::String& name, double settleMs = 250.0)
    {
        take (editor.getScreenBounds(), name, settleMs);
    }

    void take (juce::Rectangle<int> area, const juce::String& name, double settleMs = 250.0)
    {
        pumpMessagesFor (settleMs);
        const auto picture = captureScreen (area);
        const auto file = out.getChildFile (juce::String (++count).paddedLeft ('0', 2) + "-" + name + ".png");
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat().writeImageToStream (picture, stream);
        std::cout << file.getFullPathName() << (picture.isValid() ? "" : " (no display)") << std::endl;
    }

    // Copies the prompt for what the box holds, puts the reply on the clipboard and builds it.
    static void paste (Session& session, TonquillEditor& editor, const juce::String& reply)
    {
        auto* action = find (editor, "Action");
        click (*action);
        session.fake->set (reply);
        pumpMessagesUntil ([&] { return editor.actionLabel() == "Build reply"; });
        click (*action);
    }

    static void settle (Session& session, TonquillEditor& editor)
    {
        pumpMessagesUntil ([&] { return session.processor->status().state != TonquillProcessor::BuildState::Building; }, 60000.0);
        pumpMessagesFor (100);
        editor.finishAnimations();
    }

    static void typeRequest (TonquillEditor& editor, const juce::String& request)
    {
        auto* composer = find (editor, "Describe the effect");
        click (*composer);
        type (editor, request);
    }

    void run()
    {
        // A new processor's first window, while the loader shows.
        {
            Session session;
            setCurrentTheme (theme.look);
            auto& editor = session.openWithFake();
            editor.setLook (theme.look);
            pumpMessagesFor (600);
            take (editor, "loader");

            // Typed into while the loader shows: the text fades in with the window.
            typeRequest (editor, "tape wobble");
            pumpMessagesUntil ([&] { return editor.interfaceAlpha() >= 0.5f; }, 5000.0);
            take (editor, "fading-in-typed", 0.0);
        }

        // The guide opens by itself in a fresh set-up.
        {
            Session session (false);
            auto& editor = session.openWithFake();
            editor.setLook (theme.look);
            pumpMessagesUntil ([&] { return ! editor.isOpening(); }, 5000.0);
            take (editor, "guide-open");
        }

        Session session;
        auto& editor = session.openSettled();
        editor.setLook (theme.look);
        take (editor, "idle");

        typeRequest (editor, "tape wobble on the vocals, a little darker");
        take (editor, "request-typed");

        auto* action = find (editor, "Action");
        click (*action);
        take (editor, "prompt-copied", 600.0);

        // A text of this look's own, so the build isn't the kept one of an earlier look.
        session.fake->set (replyWith (juce::String (slowEffect) + "\n// " + theme.id));
        pumpMessagesUntil ([&] { return editor.actionLabel() == "Build reply"; });
        take (editor, "reply-ready");

        click (*action);
        take (editor, "building", 120.0);
        settle (session, editor);

        typeRequest (editor, "warmer, with a few controls");
        paste (session, editor, replyWith (effects::threeControls));
        settle (session, editor);
        session.play (0.3f, 40);
        take (editor, "effect-on");

        typeRequest (editor, "make it crunchy");
        paste (session, editor, replyWith (effects::doesNotCompile));
        settle (session, editor);
        take (editor, "didnt-build");

        typeRequest (editor, " and warm");
        paste (session, editor, replyWith (effects::threeControls));
        settle (session, editor);
        session.processor->getBypassParameter()->setValueNotifyingHost (1.0f);
        take (editor, "bypassed");

        session.processor->getBypassParameter()->setValueNotifyingHost (0.0f);
        click (*find (editor, "Code"));
        take (editor, "code-panel");
        click (*find (editor, "Close"));

        presets (session, editor);
        refusals();
    }

    // A paste too long for the request box, a clipboard whose owner is slow and then never
    // answers, and a paste too long for the code panel.
    void refusals()
    {
        Session session;
        auto& editor = session.openSettled();
        editor.setLook (theme.look);
        typeRequest (editor, "tape wobble");
        auto& composer = *dynamic_cast<juce::TextEditor*> (find (editor, "Describe the effect"));
        composer.insertTextAtCaret (juce::String::repeatedString ("tape ", 1000));
        take (editor, "request-refused");

        auto* action = find (editor, "Action");
        click (*action);
        session.fake->set (ClipboardText { {}, false, false });
        pumpMessagesFor (700);
        session.fake->held = true;
        click (*action);
        take (editor, "reading-reply");
        session.fake->held = false;
        take (editor, "clipboard-no-answer");

        click (*find (editor, "Code"));
        auto& code = *dynamic_cast<juce::TextEditor*> (find (editor, "Effect code"));
        click (code);
        code.insertTextAtCaret (juce::String::repeatedString ("// far too long\n", 5000));
        take (editor, "code-refused");
    }

    // The save box, the question before an unsaved effect is replaced, the three menus and the
    // preset explorer over the window.
    void presets (Session& session, TonquillEditor& editor)
    {
        session.folders.writeExamples();

        click (*find (editor, "Save preset"));
        take (editor, "save-popover");
        press (editor, juce::KeyPress (juce::KeyPress::escapeKey));

        click (*find (editor, "Next preset"));
        take (editor, "unsaved-question");
        press (editor, juce::KeyPress (juce::KeyPress::escapeKey));

        const std::pair<juce::Component*, const char*> menus[] = {
            { ofType<NameButton> (editor), "preset-menu" },
            { ofType<ThemeChip> (editor), "theme-menu" },
            { find (editor, "Settings"), "settings-menu" },
        };

        for (const auto& [opener, name] : menus)
        {
            click (*opener);
            pumpMessagesFor (300);
            auto area = editor.getScreenBounds();

            if (auto* menu = openMenuWindow())
                area = area.getUnion (menu->getScreenBounds());

            take (area, name, 0.0);
            juce::PopupMenu::dismissAllActiveMenus();
            pumpMessagesFor (100);
        }

        click (*find (editor, "Presets"));
        auto* explorer = ofType<PresetExplorer> (editor);
        explorer->select ("user:Basement Kit.tonquill", true);
        settle (session, editor);
        session.play (0.3f, 40);
        take (editor, "explorer");
        click (explorer->cancelButton);
        settle (session, editor);
    }

    template <typename Type>
    static Type* ofType (juce::Component& root)
    {
        for (auto* child : root.getChildren())
            if (auto* found = dynamic_cast<Type*> (child))
                return found;

        return nullptr;
    }

private:
    juce::File out;
    const Theme& theme;
    int count = 0;
};
} // namespace

int main (int argc, char** argv)
{
    makeXlibThreadSafe();
    ignoreXErrors();

    if (argc < 2)
    {
        std::cerr << "usage: tonquill_window_shots <folder> [look id…]" << std::endl;
        return 2;
    }

    // The framework's libraries go to a temporary folder, as in the tests.
    const auto config = juce::File::createTempFile ("tonquill-shots-config");
    config.createDirectory();
    ::setenv ("XDG_CONFIG_HOME", config.getFullPathName().toRawUTF8(), 1);

    const juce::ScopedJuceInitialiser_GUI framework;
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    juce::StringArray looks;

    for (int i = 2; i < argc; ++i)
        looks.add (argv[i]);

    if (looks.isEmpty())
        for (auto look : Theme::all())
            looks.add (Theme::get (look).id);

    for (const auto& id : looks)
        Shots (folder, Theme::byId (id)).run();

    setCurrentTheme (Theme::Look::Disc);
    config.deleteRecursively();
    return 0;
}
