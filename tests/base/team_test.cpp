// The team of helper threads: every share of a step runs once, share 0 on
// the calling thread; steps follow each other without mixing; a step asked
// for while the team is busy still runs whole; a failure of the caller's
// share leaves only after the helpers are done with the step.
#include "base/team.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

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

}  // namespace
}  // namespace korb
