#include "XlibThreads.h"

// Kept apart: Xlib's macros clash with the framework's names.
#include <X11/Xlib.h>

void makeXlibThreadSafe()
{
    XInitThreads();
}
