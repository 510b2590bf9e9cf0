#pragma once

/** A process that is not a framework application must make Xlib thread-safe itself, before the
    first display connection: the OpenGL render thread talks to the display too. */
void makeXlibThreadSafe();
