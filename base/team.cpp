#include "base/team.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace korb::team {

namespace {

// How long a helper keeps looking for the next step before it sleeps, and
// the caller for the helpers' end before it sleeps: long enough to bridge
// the gap between the steps of one analysis, short enough to cost nothing
// to speak of when no step follows.
constexpr auto kSpin = std::chrono::microseconds(300);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Waits until v differs from `old`: spinning for kSpin, then asleep.
template <typename T>
T awaitChange(const std::atomic<T>& v, T old) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int k = 0;; ++k) {
    const T now = v.load(std::memory_order_acquire);
    if (now != old) return now;
    relax();
    if ((k & 63) == 63 && std::chrono::steady_clock::now() > until) break;
  }
  for (;;) {
    v.wait(old, std::memory_order_acquire);
    const T now = v.load(std::memory_order_acquire);
    if (now != old) return now;
  }
}

struct Helper {
  // The caller's step number: a new value is a new step to run.
  std::atomic<std::uint64_t> step{0};
  // The step this helper finished last.
  std::atomic<std::uint64_t> done{0};
  detail::Work work = nullptr;
  void* job = nullptr;
  int t = 0;

  void loop() {
    std::uint64_t seen = 0;
    for (;;) {
      seen = awaitChange(step, seen);
      work(job, t);
      done.store(seen, std::memory_order_release);
      done.notify_one();
    }
  }
};

class Team {
 public:
  // Runs the step, or returns false when the team is busy.
  bool run(int n, detail::Work work, void* job) {
    Hold hold(busy_);
    if (!hold.taken) return false;
    const int ready = grow(n - 1);
    const std::uint64_t step = ++steps_;
    for (int k = 0; k < ready; ++k) {
      Helper& h = *helpers_[k];
      h.work = work, h.job = job, h.t = k + 1;
      h.step.store(step, std::memory_order_release);
      h.step.notify_one();
    }
    // The helpers use the job until they are done: a failure here waits
    // for them before it leaves.
    std::exception_ptr failed;
    try {
      work(job, 0);
      // Shares no helper could be started for.
      for (int t = ready + 1; t < n; ++t) work(job, t);
    } catch (...) {
      failed = std::current_exception();
    }
    for (int k = 0; k < ready; ++k) {
      Helper& h = *helpers_[k];
      std::uint64_t d = h.done.load(std::memory_order_acquire);
      while (d != step) d = awaitChange(h.done, d);
    }
    if (failed) std::rethrow_exception(failed);
    return true;
  }

  void prepare(int helpers) {
    Hold hold(busy_);
    if (hold.taken) grow(helpers);
  }

 private:
  // The team taken for one step, unless it is busy (a flag, not a mutex:
  // the step's own shares may ask again, from the very thread holding it).
  struct Hold {
    std::atomic<bool>& busy;
    bool taken;
    explicit Hold(std::atomic<bool>& b) : busy(b), taken(false) {
      bool idle = false;
      taken = busy.compare_exchange_strong(idle, true, std::memory_order_acquire);
    }
    ~Hold() {
      if (taken) busy.store(false, std::memory_order_release);
    }
  };

  // Helpers 0 .. want - 1 started where they can be; how many there are.
  int grow(int want) {
    while (static_cast<int>(helpers_.size()) < want) {
      auto h = std::make_unique<Helper>();
      try {
        // Never joined: the team lives as long as the process, and its
        // helpers sleep between steps.
        std::thread([p = h.get()] { p->loop(); }).detach();
      } catch (const std::system_error&) {
        break;
      }
      helpers_.push_back(std::move(h));
    }
    return std::min(want, static_cast<int>(helpers_.size()));
  }

  std::atomic<bool> busy_{false};
  std::uint64_t steps_ = 0;
  std::vector<std::unique_ptr<Helper>> helpers_;
};

// Created on first use and never destroyed: a helper may still be asleep
// in it when the process ends.
Team& shared() {
  static Team* team = new Team;
  return *team;
}

constexpr int kMostHelpers = 255;

}  // namespace

namespace detail {

void run(int n, Work work, void* job) {
  if (n <= 1) {
    work(job, 0);
    return;
  }
  n = std::min(n, kMostHelpers + 1);
  if (shared().run(n, work, job)) return;
  // Busy: threads of this step's own.
  std::vector<std::thread> threads(static_cast<std::size_t>(n));
  std::vector<char> started(threads.size(), 0);
  for (int t = 1; t < n; ++t) {
    try {
      threads[t] = std::thread(work, job, t);
      started[t] = 1;
    } catch (const std::system_error&) {
    }
  }
  work(job, 0);
  for (int t = 1; t < n; ++t) {
    if (started[t])
      threads[t].join();
    else
      work(job, t);
  }
}

}  // namespace detail

void prepare(int n) {
  if (n > 1) shared().prepare(std::min(n, kMostHelpers + 1) - 1);
}

}  // namespace korb::team
