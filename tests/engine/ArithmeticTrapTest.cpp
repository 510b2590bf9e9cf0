#include "ArithmeticTrap.h"
#include "LiveEngine.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <csignal>
#include <cstdlib>
#include <fenv.h>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using tonquill::ArithmeticTrap;
using tonquill::LiveEngine;

namespace
{
volatile int zero = 0;
volatile int dividend = 12345;
volatile int quotient = 0;

__attribute__ ((noinline)) void divideByZero()
{
    quotient = dividend % zero;
}

// True when the division jumped back to the trap.
__attribute__ ((noinline)) bool divideByZeroUnder (ArithmeticTrap* trap)
{
    sigjmp_buf exit;
    if (sigsetjmp (exit, ArithmeticTrap::savesSignalMask) != 0)
    {
        trap->disarm();
        return true;
    }
    trap->arm (&exit);
    divideByZero();
    trap->disarm();
    return false;
}

// True when a division after the nested one jumped back to the outer trap; innerCaught tells
// whether the nested one came back to the inner trap.
__attribute__ ((noinline)) bool divideByZeroNested (ArithmeticTrap* outer, ArithmeticTrap* inner, bool& innerCaught)
{
    sigjmp_buf exit;
    if (sigsetjmp (exit, ArithmeticTrap::savesSignalMask) != 0)
    {
        outer->disarm();
        return true;
    }
    outer->arm (&exit);
    innerCaught = divideByZeroUnder (inner);
    divideByZero();
    outer->disarm();
    return false;
}

// The handler that was there before ours: it tells by its exit code what it got.
void previousHandler (int, siginfo_t* info, void*)
{
    ::_exit (info->si_code == FPE_INTDIV ? 10 : info->si_code == FPE_FLTDIV ? 11 : 12);
}

// In a fresh process: a handler of the host's, then ours on top, then a trap that is not ours
// while the calling thread's trap is armed.
template <typename Trigger>
void withArmedTrapOnTop (Trigger trigger)
{
    struct sigaction host {};
    host.sa_sigaction = previousHandler;
    host.sa_flags = SA_SIGINFO;
    sigemptyset (&host.sa_mask);
    sigaction (SIGFPE, &host, nullptr);
    ArithmeticTrap::install();

    auto* trap = ArithmeticTrap::claim();
    sigjmp_buf exit;
    if (sigsetjmp (exit, ArithmeticTrap::savesSignalMask) != 0)
        std::_Exit (1);
    trap->arm (&exit);
    trigger();
    std::_Exit (2);
}
} // namespace

TEST (ArithmeticTrap, OnlyAnIntegerDivisionOnTheArmedThreadJumpsBack)
{
    ArithmeticTrap::install();
    auto* trap = ArithmeticTrap::claim();
    ASSERT_NE (trap, nullptr);
    EXPECT_TRUE (divideByZeroUnder (trap));
    EXPECT_TRUE (divideByZeroUnder (trap)) << "a second trap on the same thread";

    // Followed to another thread, it guards that one.
    std::thread ([trap]
    {
        trap->follow();
        EXPECT_TRUE (divideByZeroUnder (trap));
    }).join();
    trap->release();
}

// A guarded call inside another guarded call on the same thread, whatever their places in the table.
TEST (ArithmeticTrap, TheInnermostOfNestedTrapsCatches)
{
    ArithmeticTrap::install();
    auto* first = ArithmeticTrap::claim();
    auto* second = ArithmeticTrap::claim();
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);

    for (const auto& [outer, inner] : { std::pair { first, second }, std::pair { second, first } })
    {
        bool innerCaught = false;
        EXPECT_TRUE (divideByZeroNested (outer, inner, innerCaught));
        EXPECT_TRUE (innerCaught);
    }
    first->release();
    second->release();
}

// Each case runs in a fresh process, where nothing has installed the handler yet.
TEST (ArithmeticTrap, EveryOtherSignalGoesToTheHandlerThatWasThereBefore)
{
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (withArmedTrapOnTop ([] { std::thread (divideByZero).join(); }), testing::ExitedWithCode (10), "")
        << "another thread's division";
    EXPECT_EXIT (withArmedTrapOnTop ([] { ::raise (SIGFPE); }), testing::ExitedWithCode (12), "")
        << "a signal sent";
    EXPECT_EXIT (withArmedTrapOnTop ([]
    {
        volatile float one = 1.0f, nothing = 0.0f;
        feenableexcept (FE_DIVBYZERO);
        volatile float infinite = one / nothing;
        (void) infinite;
    }), testing::ExitedWithCode (11), "") << "a floating-point trap";
}

TEST (ArithmeticTrap, AFullTableLeavesTheEngineUnguardedWithoutWaiting)
{
    ArithmeticTrap::install();
    std::vector<ArithmeticTrap*> taken;
    while (auto* trap = ArithmeticTrap::claim())
        taken.push_back (trap);
    ASSERT_EQ (taken.size(), (size_t) ArithmeticTrap::capacity);

    auto divider = tonquill::test::build (tonquill::test::withStdfaust ("process = *(2 + ba.time % int(hslider(\"d\", 1, 0, 4, 1))), _;"));
    ASSERT_TRUE (divider) << divider.error;
    auto engine = std::make_unique<LiveEngine>();
    engine->submit (std::move (divider.instance));
    engine->prepare (48000.0, 64);

    std::vector<float> left (64, 0.1f), right (64, 0.1f);
    float* channels[] = { left.data(), right.data() };
    engine->process (channels, 2, 64, { 0.25f }, false, {});
    EXPECT_FLOAT_EQ (left.back(), 0.2f);

    // Once one is free, the engine takes it and holds it until destroyed.
    taken.back()->release();
    taken.pop_back();
    engine->process (channels, 2, 64, { 0.0f }, false, {});
    EXPECT_EQ (engine->faultCount.load(), 1);
    EXPECT_EQ (ArithmeticTrap::claim(), nullptr);

    engine.reset();
    auto* given = ArithmeticTrap::claim();
    EXPECT_NE (given, nullptr);
    taken.push_back (given);
    for (auto* trap : taken)
        trap->release();
}
