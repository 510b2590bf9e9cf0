// Kept apart: Xlib's macros clash with the test framework's names.
#include <X11/Xlib.h>

namespace
{
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

// Only a JUCE application installs the framework's X error handler; without one the first error
// (Xvfb has no window manager, so some window-manager atoms are missing) ends the process.
void ignoreXErrors()
{
    XSetErrorHandler (ignoreXError);
}
