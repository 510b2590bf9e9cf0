#pragma once

#include "RealtimeSafe.h"

#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <utility>
#include <pthread.h>
#include <signal.h>

#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define TONQUILL_TRAP_SAVES_SIGNAL_MASK 1
 #endif
#endif

#ifndef TONQUILL_TRAP_SAVES_SIGNAL_MASK
 #define TONQUILL_TRAP_SAVES_SIGNAL_MASK 0
#endif

namespace tonquill
{

// An integer division or remainder by zero in an effect's code (Faust's % on a divisor that
// reaches 0, as in ba.period of a knob at 0) raises SIGFPE, which would end the host. While a
// trap is armed, that signal jumps back to the armed thread's sigsetjmp instead; every other
// SIGFPE goes on to the handler that was there before. Traps are kept in a small fixed table
// rather than in thread-local storage, which a signal handler cannot use safely and which, in
// its initial-exec form, can keep a plug-in from loading. Traps on one thread may be nested:
// the one armed last catches. run() and runClaimed() arm a trap around a piece of code.
class ArithmeticTrap
{
public:
    static constexpr int capacity = 256;

    // The savemask argument for sigsetjmp: 0, so that arming makes no system call. The thread
    // sanitizer runs handlers with every signal blocked, which a jump out of one would keep; under
    // it alone the jump restores the mask.
    static constexpr int savesSignalMask = TONQUILL_TRAP_SAVES_SIGNAL_MASK;

    // Installs the process-wide handler, once. Not on the audio thread: it may lock and makes
    // a system call.
    static void install();

    // Takes a free trap for the calling thread, without locking or waiting; null when all
    // are taken. Only a thread that claimed or followed a trap arms it.
    static ArithmeticTrap* claim() TONQUILL_NONBLOCKING;

    // Gives the trap back; it must not be armed.
    void release();

    // Moves the trap to the calling thread, while it is not armed.
    void follow() TONQUILL_NONBLOCKING;

    void arm (sigjmp_buf* exit) TONQUILL_NONBLOCKING;
    void disarm() TONQUILL_NONBLOCKING;

    // Runs code with integer-division traps caught on the calling thread, which must own the
    // trap: false when one jumped out of the code, leaving its work half-done. With a null trap
    // the code runs unguarded. No lock, allocation or system call of its own.
    template <typename Code>
    __attribute__ ((noinline)) static bool run (ArithmeticTrap* trap, Code&& code)
    {
        if (trap == nullptr)
        {
            code();
            return true;
        }

        sigjmp_buf exit;
        if (sigsetjmp (exit, savesSignalMask) != 0)
        {
            trap->disarm();
            return false;
        }

        trap->arm (&exit);
        code();
        trap->disarm();
        return true;
    }

    // The same with a trap claimed for the call and given back after it; installs the handler
    // first, so not for the audio thread.
    template <typename Code>
    static bool runClaimed (Code&& code)
    {
        install();
        ArithmeticTrap* const trap = claim();
        const bool finished = run (trap, std::forward<Code> (code));
        if (trap != nullptr)
            trap->release();
        return finished;
    }

    ArithmeticTrap() = default;
    ArithmeticTrap (const ArithmeticTrap&) = delete;
    ArithmeticTrap& operator= (const ArithmeticTrap&) = delete;

private:
    static void onSignal (int signalNumber, siginfo_t* info, void* context);

    std::atomic<bool> taken { false };
    std::atomic<pthread_t> thread {};
    std::atomic<sigjmp_buf*> exit { nullptr };
    std::atomic<std::uint64_t> armedAt { 0 };    // when armed, in the order of every arming
};

} // namespace tonquill
