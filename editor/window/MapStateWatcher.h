#pragma once

#include <functional>
#include <memory>

/** Whether the host shows a window, as X11 sees it. A window is viewable only while it and every
    ancestor are mapped, so a plug-in window that the host closes by unmapping it, or that is
    minimised, is not, though the framework still counts it as showing. Asks over a display
    connection of its own whose errors come back as values, never through the process's Xlib
    error handler, and hears there when the window may have come back. Message thread. */
class MapStateWatcher
{
public:
    MapStateWatcher();
    ~MapStateWatcher();

    /** Whether the native window is viewable; true when X can't be asked. The window asked about
        is watched from then on. */
    bool isViewable (void* nativeWindow);

    /** Called when the window watched may have become viewable again. */
    std::function<void()> onMaybeViewable;

private:
    struct Connection;

    bool connect();
    void readEvents();

    std::unique_ptr<Connection> connection;
    bool unavailable = false;
};
