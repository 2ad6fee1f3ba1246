// Helper threads kept from one parallel step to the next.
//
// A short scripted run (one snapshot: read, count, write) is over in some
// tens of milliseconds, and a thread started for each step was a visible
// part of that: on a virtual machine a new thread began its work 0.2 to 5 ms
// after it was asked for (median 2 ms), while the calling thread counted
// alone. The team's helpers are started once and wait between steps: first
// spinning for a millisecond (the next step of a run usually follows at
// once), then asleep, costing nothing. They are kept off the processor of
// the thread that asks for a step (see Team::keepOffCaller).
#pragma once

#include <type_traits>

namespace korb::team {

namespace detail {
using Work = void (*)(void* job, int t);
// Runs work(job, t) for t = 1 .. n - 1 on helpers and work(job, 0) on the
// calling thread; returns when all are done.
void run(int n, Work work, void* job);
bool runIfFree(int n, Work work, void* job);
}  // namespace detail

// Runs work(0) .. work(n - 1) at once, work(0) on the calling thread and
// the others on the team's helpers, and returns when every one is done.
// A call made while the team is busy (from a helper, or another thread)
// starts threads of its own for it; a thread that cannot be started leaves
// its share to the calling thread, which runs it after work(0).
//
// Exceptions: a share may throw, on the caller or on a helper. Every other
// share still runs to its end, and once all have stopped the first
// exception caught is thrown to the caller of run(); the team is then free
// for the next step. Nothing a share throws ends the process.
template <typename Job>
void run(int n, Job&& work) {
  using J = std::remove_reference_t<Job>;
  detail::run(
      n, [](void* job, int t) { (*static_cast<J*>(job))(t); },
      const_cast<void*>(static_cast<const void*>(&work)));
}

// The same, but only where the team's helpers are free: false, with
// nothing run, while the team is busy with another step (a thread that
// would otherwise start threads of its own for a short step, as a reader
// beside a count that has the team, does the work alone instead).
template <typename Job>
bool runIfFree(int n, Job&& work) {
  using J = std::remove_reference_t<Job>;
  return detail::runIfFree(
      n, [](void* job, int t) { (*static_cast<J*>(job))(t); },
      const_cast<void*>(static_cast<const void*>(&work)));
}

// Starts the helpers that a run of n will use, without waiting for them,
// and wakes those asleep: their start-up then overlaps with the caller's
// work before that run, and they are running when it comes.
void prepare(int n);

}  // namespace korb::team
