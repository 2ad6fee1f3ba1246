// The team of helper threads: every share of a step runs once, share 0 on
// the calling thread; steps follow each other without mixing; a step asked
// for while the team is busy still runs whole; a failure of the caller's
// share leaves only after the helpers are done with the step; helpers asleep
// or rung awake by prepare() take the next step; a helper never runs on
// the caller's processor.
#include "base/team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace korb {
namespace {

TEST(Team, EveryShareRunsOnceAndShareZeroOnTheCaller) {
  for (const int n : {1, 2, 3, 8}) {
    // Many steps in a row: a helper must never run a share twice or miss
    // the next step (its spinning and sleeping both).
    for (int step = 0; step < 200; ++step) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(n));
      std::thread::id zero;
      team::run(n, [&](int t) {
        runs[static_cast<std::size_t>(t)].fetch_add(1);
        if (t == 0) zero = std::this_thread::get_id();
        if (step % 50 == 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
      });
      for (int t = 0; t < n; ++t) ASSERT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << n;
      ASSERT_EQ(zero, std::this_thread::get_id());
    }
  }
}

TEST(Team, StepsAfterSleepAndPrepareRunWhole) {
  // Gaps longer than a helper spins (it sleeps), prepare() ringing it
  // awake with no step after, or just before one: every share still runs
  // once per step.
  for (int step = 0; step < 24; ++step) {
    if (step % 3 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(3));
    if (step % 4 == 1) team::prepare(3);
    if (step % 4 == 2) {
      team::prepare(3);
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    std::vector<std::atomic<int>> runs(3);
    team::run(3, [&](int t) { runs[static_cast<std::size_t>(t)].fetch_add(1); });
    for (int t = 0; t < 3; ++t) ASSERT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << step;
  }
}

#if defined(__linux__)
// A helper is kept off the processor its caller runs on: queued behind
// the caller there, it would start late (where the system looks no
// further than the waker's processor for a woken thread). The caller is
// held on one processor for the test.
TEST(Team, HelpersRunOffTheCallersProcessor) {
  cpu_set_t allowed;
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  if (CPU_COUNT(&allowed) < 2) GTEST_SKIP() << "one processor: nowhere else to run";
  // The team takes the processors it may use from the thread that makes
  // it: made (or grown) before the caller is held.
  team::prepare(2);
  int mine = 0;
  while (!CPU_ISSET(mine, &allowed)) ++mine;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(mine, &one);
  ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
  for (int step = 0; step < 50; ++step) {
    std::atomic<int> helperCpu{-1};
    std::atomic<bool> mayRunThere{true};
    team::run(2, [&](int t) {
      if (t != 1) return;
      helperCpu = sched_getcpu();
      cpu_set_t own;
      if (sched_getaffinity(0, sizeof own, &own) == 0) mayRunThere = CPU_ISSET(mine, &own);
    });
    ASSERT_FALSE(mayRunThere.load()) << "step " << step;
    ASSERT_NE(helperCpu.load(), mine) << "step " << step;
    if (step % 10 == 9) std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);
}
#endif

TEST(Team, StepAskedForWhileBusyRunsWhole) {
  std::atomic<int> inner{0};
  team::run(2, [&](int) {
    // Both shares ask for a step of their own while the team is busy.
    team::run(3, [&](int) { inner.fetch_add(1); });
  });
  EXPECT_EQ(inner.load(), 6);
  // Two threads of the program asking at once.
  std::atomic<int> total{0};
  std::thread other([&] {
    for (int k = 0; k < 100; ++k) team::run(2, [&](int) { total.fetch_add(1); });
  });
  for (int k = 0; k < 100; ++k) team::run(2, [&](int) { total.fetch_add(1); });
  other.join();
  EXPECT_EQ(total.load(), 400);
}

TEST(Team, CallersFailureWaitsForTheHelpers) {
  std::atomic<bool> helperDone{false};
  EXPECT_THROW(team::run(2,
                         [&](int t) {
                           if (t == 0) throw std::runtime_error("share 0");
                           std::this_thread::sleep_for(std::chrono::milliseconds(20));
                           helperDone = true;
                         }),
               std::runtime_error);
  EXPECT_TRUE(helperDone.load());
  // The team is usable again.
  std::atomic<int> runs{0};
  team::run(2, [&](int) { runs.fetch_add(1); });
  EXPECT_EQ(runs.load(), 2);
}

// A share may throw on the caller, on a helper, or on a thread of a step
// asked for while the team was busy (another step queued behind it): every
// share still runs, the first failure reaches the caller of run() after all
// have stopped, and the team takes the next step. Any throw escaping a
// thread would end this test process.
TEST(Team, AShareThrowingAnywhereReachesTheCaller) {
  struct Case {
    int n;
    int thrower;  // -1: every share throws
    bool busy;    // asked for from inside a running step
  };
  for (const Case c : {Case{2, 0, false}, Case{2, 1, false}, Case{4, 3, false}, Case{3, -1, false},
                       Case{2, 0, true}, Case{2, 1, true}, Case{3, 2, true}, Case{3, -1, true}}) {
    for (int repeat = 0; repeat < 20; ++repeat) {
      std::vector<std::atomic<int>> runs(static_cast<std::size_t>(c.n));
      auto step = [&] {
        team::run(c.n, [&](int t) {
          std::this_thread::sleep_for(std::chrono::microseconds(t == 0 ? 200 : 0));
          runs[static_cast<std::size_t>(t)].fetch_add(1);
          if (c.thrower == -1 || t == c.thrower)
            throw std::runtime_error("share " + std::to_string(t));
        });
      };
      std::string caught;
      if (c.busy) {
        // The outer step holds the team while its share 0 asks for
        // the failing one; its helper share waits its turn meanwhile.
        std::atomic<int> outer{0};
        team::run(2, [&](int t) {
          outer.fetch_add(1);
          if (t != 0) return;
          try {
            step();
          } catch (const std::runtime_error& e) {
            caught = e.what();
          }
        });
        ASSERT_EQ(outer.load(), 2);
      } else {
        try {
          step();
        } catch (const std::runtime_error& e) {
          caught = e.what();
        }
      }
      if (c.thrower >= 0) {
        ASSERT_EQ(caught, "share " + std::to_string(c.thrower)) << c.n << " " << c.busy;
      } else {
        ASSERT_EQ(caught.rfind("share ", 0), 0U) << caught;
      }
      for (int t = 0; t < c.n; ++t)
        ASSERT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << c.n << " " << t;
    }
  }
  std::atomic<int> after{0};
  team::run(3, [&](int) { after.fetch_add(1); });
  EXPECT_EQ(after.load(), 3);
}

}  // namespace
}  // namespace korb
