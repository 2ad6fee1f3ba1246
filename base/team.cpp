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

#include "base/signals.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace korb::team {

namespace {

// How long a helper keeps looking for the next step before it sleeps, and
// the caller for the helpers' end before it sleeps: long enough to bridge
// the gap between the steps of one analysis (a woken helper began its
// share some 0.2 ms late on a virtual machine), short enough to cost
// nothing to speak of when no step follows.
constexpr auto kSpin = std::chrono::milliseconds(1);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins for kSpin until v differs from `old`; its value then.
template <typename T>
T spinForChange(const std::atomic<T>& v, T old) {
  const auto until = std::chrono::steady_clock::now() + kSpin;
  for (int k = 0;; ++k) {
    const T now = v.load(std::memory_order_acquire);
    if (now != old || ((k & 63) == 63 && std::chrono::steady_clock::now() > until)) return now;
    relax();
  }
}

// Waits until v differs from `old`: spinning for kSpin, then asleep.
template <typename T>
T awaitChange(const std::atomic<T>& v, T old) {
  T now = spinForChange(v, old);
  while (now == old) {
    v.wait(old, std::memory_order_acquire);
    now = v.load(std::memory_order_acquire);
  }
  return now;
}

// Runs share 0 and then shares from .. to - 1 on the calling thread; the
// first exception of any of them (the others still run: each share owns
// its part of the job, and a caller may count on every part being done).
std::exception_ptr runShares(detail::Work work, void* job, int from, int to) {
  std::exception_ptr failed;
  auto one = [&](int t) {
    try {
      work(job, t);
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  };
  one(0);
  for (int t = from; t < to; ++t) one(t);
  return failed;
}

struct Helper {
  // The caller's step number: a new value is a new step to run.
  std::atomic<std::uint64_t> step{0};
  // Rung after every new step and by prepare(): a sleeping helper wakes
  // and spins again, so that it is running when the next step comes.
  std::atomic<std::uint32_t> bell{0};
  // The step this helper finished last.
  std::atomic<std::uint64_t> done{0};
  detail::Work work = nullptr;
  void* job = nullptr;
  int t = 0;
  // What the share of the last step threw (read by the caller once the
  // step is done); a throw leaving the helper's thread would end the process.
  std::exception_ptr failed;
#if defined(__linux__)
  pthread_t thread{};
  int avoiding = -1;  // the processor its affinity leaves out (-1: none)
#endif

  void loop() {
    std::uint64_t seen = 0;
    for (;;) {
      const std::uint64_t now = spinForChange(step, seen);
      if (now != seen) {
        seen = now;
        try {
          work(job, t);
        } catch (...) {
          failed = std::current_exception();
        }
        done.store(seen, std::memory_order_release);
        done.notify_one();
        continue;
      }
      // Asleep until the bell rings; a step set before the bell was read
      // is seen here (both in one order: the caller sets the step, then
      // rings).
      const std::uint32_t rung = bell.load(std::memory_order_seq_cst);
      if (step.load(std::memory_order_seq_cst) != seen) continue;
      bell.wait(rung, std::memory_order_seq_cst);
    }
  }

  void ring() {
    bell.fetch_add(1, std::memory_order_seq_cst);
    bell.notify_one();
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
    keepOffCaller(ready);
    for (int k = 0; k < ready; ++k) {
      Helper& h = *helpers_[k];
      h.work = work, h.job = job, h.t = k + 1;
      h.step.store(step, std::memory_order_seq_cst);
      h.ring();
    }
    // The helpers use the job until they are done: a failure here waits
    // for them before it leaves.
    std::exception_ptr failed = runShares(work, job, ready + 1, n);
    for (int k = 0; k < ready; ++k) {
      Helper& h = *helpers_[k];
      std::uint64_t d = h.done.load(std::memory_order_acquire);
      while (d != step) d = awaitChange(h.done, d);
      if (h.failed) {
        if (!failed) failed = h.failed;
        h.failed = nullptr;
      }
    }
    if (failed) std::rethrow_exception(failed);
    return true;
  }

  void prepare(int helpers) {
    Hold hold(busy_);
    if (!hold.taken) return;
    const int ready = grow(helpers);
    keepOffCaller(ready);
    for (int k = 0; k < ready; ++k) helpers_[k]->ring();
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
        // helpers sleep between steps. They never take the ending signals
        // (base/signals.h): the main thread does.
        const signals::Held held;
        std::thread thread([p = h.get()] { p->loop(); });
#if defined(__linux__)
        h->thread = thread.native_handle();
#endif
        thread.detach();
      } catch (const std::system_error&) {
        break;
      }
      helpers_.push_back(std::move(h));
    }
    return std::min(want, static_cast<int>(helpers_.size()));
  }

  // A helper woken by the caller can be queued on the caller's own
  // processor, behind the caller, until the system moves it: where the
  // system knows of no cache the processors share (a virtual machine that
  // tells none), it looks no further than the waker's processor or the
  // wakee's last one. Measured on such a machine (2 processors), a helper
  // began its share 0.05 to 4.8 ms after the step began (median 2.3 ms),
  // while the caller read or counted alone. So the first helpers (one
  // fewer than the processors the process may use) are kept off the
  // processor the caller runs on, each free to run on any other.
  void keepOffCaller(int ready) {
#if defined(__linux__)
    const int me = sched_getcpu();
    if (me < 0 || me >= CPU_SETSIZE || !CPU_ISSET(me, &allowed_)) return;
    const int most = std::min(ready, CPU_COUNT(&allowed_) - 1);
    for (int k = 0; k < most; ++k) {
      Helper& h = *helpers_[k];
      if (h.avoiding == me) continue;
      cpu_set_t others = allowed_;
      CPU_CLR(me, &others);
      h.avoiding = pthread_setaffinity_np(h.thread, sizeof others, &others) == 0 ? me : -1;
    }
#else
    (void)ready;
#endif
  }
#if defined(__linux__)
  // The processors the process may use when the team was made.
  cpu_set_t allowed_ = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) CPU_ZERO(&set);
    return set;
  }();
#endif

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
  // Busy: threads of this step's own. Each keeps its share's exception,
  // and every thread is joined before any is passed on.
  const auto count = static_cast<std::size_t>(n);
  std::vector<std::thread> threads(count);
  std::vector<std::exception_ptr> failures(count);
  {
    const signals::Held held;  // inherited by the threads
    for (int t = 1; t < n; ++t) {
      try {
        threads[t] = std::thread([=, &failures] {
          try {
            work(job, t);
          } catch (...) {
            failures[static_cast<std::size_t>(t)] = std::current_exception();
          }
        });
      } catch (const std::system_error&) {
      }
    }
  }
  std::exception_ptr failed = runShares(work, job, 1, 1);
  for (int t = 1; t < n; ++t) {
    if (threads[t].joinable()) {
      threads[t].join();
    } else {
      try {
        work(job, t);
      } catch (...) {
        failures[static_cast<std::size_t>(t)] = std::current_exception();
      }
    }
    if (!failed && failures[static_cast<std::size_t>(t)])
      failed = failures[static_cast<std::size_t>(t)];
  }
  if (failed) std::rethrow_exception(failed);
}

bool runIfFree(int n, Work work, void* job) {
  if (n <= 1) {
    work(job, 0);
    return true;
  }
  return shared().run(std::min(n, kMostHelpers + 1), work, job);
}

}  // namespace detail

void prepare(int n) {
  if (n > 1) shared().prepare(std::min(n, kMostHelpers + 1) - 1);
}

}  // namespace korb::team
