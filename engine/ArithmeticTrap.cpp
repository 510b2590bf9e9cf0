/*
 * Catches integer-division faults through a table of traps shared by all threads and searched by
 * one process-wide signal handler. A thread claims a slot, arms it with a jump buffer around a
 * piece of code, disarms it and releases it. The handler finds that thread's newest armed slot and
 * jumps to its buffer. Atomics carry this state, since a handler can't wait for a lock that the
 * interrupted thread may hold.
 */
#include "ArithmeticTrap.h"

#include <mutex>

namespace tonquill
{
namespace
{
ArithmeticTrap traps[ArithmeticTrap::capacity];
std::atomic<std::uint64_t> armings { 0 };
struct sigaction previousAction;
} // namespace

void ArithmeticTrap::onSignal (int signalNumber, siginfo_t* info, void* context)
{
    if (info != nullptr && (info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF))
    {
        // The innermost of this thread's armed traps: the one armed last.
        const pthread_t self = pthread_self();
        sigjmp_buf* innermost = nullptr;
        std::uint64_t latest = 0;
        for (auto& trap : traps)
        {
            auto* exit = trap.exit.load (std::memory_order_acquire);
            if (exit != nullptr && pthread_equal (trap.thread.load (std::memory_order_relaxed), self))
            {
                const auto armed = trap.armedAt.load (std::memory_order_relaxed);
                // The null test matters because the first arming is numbered 0, which is not above
                // the starting latest. With nested armings 7 and 9, 9 wins whatever their slots.
                if (innermost == nullptr || armed > latest)
                {
                    innermost = exit;
                    latest = armed;
                }
            }
        }

        if (innermost != nullptr)
            siglongjmp (*innermost, 1);
    }

    // The two handler forms may share storage, so the flag tells which one was installed.
    if ((previousAction.sa_flags & SA_SIGINFO) != 0)
    {
        previousAction.sa_sigaction (signalNumber, info, context);
    }
    else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN)
    {
        previousAction.sa_handler (signalNumber);
    }
    else
    {
        // The fault repeats on return and ends the process as it would have without us.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset (&fallback.sa_mask);
        sigaction (SIGFPE, &fallback, nullptr);
    }
}

void ArithmeticTrap::install()
{
    static std::once_flag installed;
    // Running this twice would save onSignal as its own previousAction, and a forwarded signal
    // would then call itself without end.
    std::call_once (installed, []
    {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;    // not blocked after jumping out of the handler
        sigemptyset (&action.sa_mask);
        sigaction (SIGFPE, &action, &previousAction);
    });
}

ArithmeticTrap* ArithmeticTrap::claim()
{
    for (auto& trap : traps)
    {
        bool expected = false;
        // The plain load passes over taken slots cheaply; the exchange settles a race between two
        // claimants, and the loser tries the next slot.
        if (! trap.taken.load (std::memory_order_relaxed)
            && trap.taken.compare_exchange_strong (expected, true, std::memory_order_acquire))
        {
            trap.thread.store (pthread_self(), std::memory_order_relaxed);
            return &trap;
        }
    }
    return nullptr;
}

void ArithmeticTrap::release()
{
    taken.store (false, std::memory_order_release);
}

void ArithmeticTrap::follow()
{
    const pthread_t self = pthread_self();
    if (! pthread_equal (thread.load (std::memory_order_relaxed), self))
        thread.store (self, std::memory_order_relaxed);
}

void ArithmeticTrap::arm (sigjmp_buf* exitToUse)
{
    armedAt.store (armings.fetch_add (1, std::memory_order_relaxed), std::memory_order_relaxed);
    // Stored last, with release, so a handler that sees this buffer also sees its armedAt.
    exit.store (exitToUse, std::memory_order_release);
}

void ArithmeticTrap::disarm()
{
    exit.store (nullptr, std::memory_order_release);
}

} // namespace tonquill
