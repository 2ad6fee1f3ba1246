// The signals that end a program at the user's word (Ctrl+C, kill, a
// closed terminal), held back where one arriving would leave a half-done
// state: while a temporary file is created and noted for removal, while a
// run's files are renamed into place, and on every thread but the main
// one. A process-directed signal goes to any thread that does not hold it;
// taken on a helper, its handler could run while the main thread stands
// between creating a file and noting it, and the file would stay behind.
// Threads inherit the mask of the thread that starts them, so a helper is
// started inside a Held.
#pragma once

#include <pthread.h>

#include <csignal>

namespace korb::signals {

inline constexpr int kEnding[] = {SIGINT, SIGTERM, SIGHUP};

// Holds the ending signals on the calling thread while it lives; one that
// arrives meanwhile is taken when it ends.
class Held {
 public:
  Held() {
    sigset_t block;
    sigemptyset(&block);
    for (int s : kEnding) sigaddset(&block, s);
    pthread_sigmask(SIG_BLOCK, &block, &old_);
  }
  ~Held() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;

 private:
  sigset_t old_;
};

}  // namespace korb::signals
