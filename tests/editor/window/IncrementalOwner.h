#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** Owns the clipboard on a display connection of its own and serves its text in parts of the
    given size (the way large selections travel between programs), on a thread of its own. */
class IncrementalOwner
{
public:
    IncrementalOwner (const juce::String& text, int partBytes);
    ~IncrementalOwner();

    /** How many parts it has sent so far. */
    int partsSent() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

/** Owns the clipboard on a display connection of its own and never answers a request for it, like
    a program that hangs. */
class SilentOwner
{
public:
    SilentOwner();
    ~SilentOwner();

private:
    void* display = nullptr;
    unsigned long window = 0;
};
