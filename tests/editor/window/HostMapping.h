#pragma once

// What a host does to a plug-in window it closes without destroying: unmaps it (or an ancestor)
// behind the framework's back. Kept apart from the framework's headers (Xlib's macros clash).

namespace window
{
/** Maps or unmaps the native window on a display connection of the test's own, and waits until
    the display has done it. */
void setMappedByHost (void* nativeWindow, bool mapped);
} // namespace window
