/*
 * Opens one background window, waits for its renderer, then feeds it made-up frames with fixed
 * levels and saves each rendered image. The same window serves all looks, since the look travels
 * inside the frame. A picture that can't be written is counted and the run goes on. The exit code
 * is 2 without an output folder, 1 when the renderer never gets ready or a picture failed, and 0
 * otherwise.
 */
#include "BackgroundWindow.h"
#include "XlibThreads.h"

#include "looks/Theme.h"

#include <cmath>
#include <iostream>

void ignoreXErrors();

// Writes the four background looks as the OpenGL window draws them, into <out>/<look id>/:
// background-gpu-intro0.png (the opening emblem), background-gpu-intro50.png (the middle of the
// opening) and background-gpu-playing.png (the full background with a moving spectrum).
//   tonquill_background_shots <out-dir> [render scale, 0.5 by default]
namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    // A file stream opens an existing file at its end, so without this the new picture would land
    // behind the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    // Output is buffered, so a full disk may only show at the flush; the status is therefore read
    // after it.
    return out.openedOk() && image.isValid() && png.writeImageToStream (image, out) && (out.flush(), out.getStatus().wasOk());
}

DiscFrame playingFrame (int look, float time, float intro)
{
    DiscFrame f;
    f.look = look;
    f.time = time;
    f.intro = intro;
    f.low = 0.55f;
    f.mid = 0.4f;
    f.high = 0.35f;
    f.level = 0.6f;
    f.kick = 0.5f;
    f.spin = 2.15f * time;

    // A spectrum falling toward the highs, with a bump that moves with time.
    for (size_t b = 0; b < f.spec.size(); ++b)
    {
        const auto x = (float) b / 63.0f;
        const auto offset = (x - 0.5f - 0.3f * std::sin (time)) * 6.0f;
        // The bump peaks where offset is 0, at x = 0.5 + 0.3 sin (time). At time 6 that is about
        // 0.416, near band 26, with a value of about 0.95.
        f.spec[b] = juce::jlimit (0.0f, 1.0f, 0.85f - 0.6f * x + 0.35f * std::exp (-offset * offset));
    }

    return f;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tonquill_background_shots <out-dir> [render scale]\n";
        return 2;
    }

    makeXlibThreadSafe();
    ignoreXErrors();
    const juce::ScopedJuceInitialiser_GUI framework;
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto scale = argc > 2 ? (float) juce::String (argv[2]).getDoubleValue() : 0.5f;
    int failures = 0;
    {
        BackgroundWindow window (1000, 640);

        if (! window.waitUntilReady (2000.0))
        {
            std::cerr << "the OpenGL background did not become ready\n";
            return 1;
        }

        // Set before the first render, so all pictures share one scale.
        window.renderer.renderScale = scale;

        for (auto look : Theme::all())
        {
            const auto folder = out.getChildFile (Theme::get (look).id);
            folder.createDirectory();
            const std::pair<const char*, DiscFrame> shots[] = {
                { "intro0", playingFrame ((int) look, 0.4f, 0.0f) },
                { "intro50", playingFrame ((int) look, 0.9f, 0.5f) },
                { "playing", playingFrame ((int) look, 6.0f, 1.0f) },
            };

            for (const auto& [name, frame] : shots)
            {
                const auto file = folder.getChildFile ("background-gpu-" + juce::String (name) + ".png");

                if (! writePng (window.render (frame), file))
                {
                    std::cerr << "cannot write " << file.getFullPathName() << "\n";
                    ++failures;
                }
            }
        }
    }

    std::cout << out.getFullPathName() << "\n";
    return failures == 0 ? 0 : 1;
}
