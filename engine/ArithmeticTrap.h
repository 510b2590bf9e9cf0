#pragma once

#include "RealtimeSafe.h"

#include <atomic>
#include <csetjmp>
#include <cstdint>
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
// the one armed last catches.
//
//     sigjmp_buf exit;
//     if (sigsetjmp (exit, ArithmeticTrap::savesSignalMask) != 0)
//         ... jumped back: the effect divided by zero; disarm ...
//     trap->arm (&exit);
//     ... the effect's code ...
//     trap->disarm();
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
