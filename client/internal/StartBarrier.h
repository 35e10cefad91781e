#ifndef CLIENT_INTERNAL_STARTBARRIER_H
#define CLIENT_INTERNAL_STARTBARRIER_H

#include <cstdint>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

namespace Vorn {

// A reusable barrier for a fixed number of parties that the party starting
// the others can cancel: when one of them cannot be started, the ones
// already waiting (and any that arrive later) are let go instead of waiting
// for a party that never comes.
//
// One round at a time: Reset begins a round; the round ends when every party
// has arrived (each Wait gives true) or with Cancel (each Wait of the round,
// earlier or later, gives false). The next Reset must come after every party
// of the previous round has left Wait.
//
// Threads: any thread. The lock is a leaf.
class StartBarrier {
 public:
  explicit StartBarrier(unsigned parties) : parties_(parties) {}
  StartBarrier(const StartBarrier&) = delete;
  StartBarrier& operator=(const StartBarrier&) = delete;

  // Begins a new round: nobody has arrived, not cancelled.
  void Reset();
  // Waits until every party of the round has arrived (true) or the round is
  // cancelled (false).
  bool Wait();
  // Lets every party of the round go with false.
  void Cancel();

 private:
  const unsigned parties_;
  boost::mutex mutex_;
  boost::condition_variable released_;
  unsigned arrived_ = 0;   // guarded by mutex_
  uint64_t round_ = 0;     // guarded by mutex_; counts completed rounds
  bool cancelled_ = false;  // guarded by mutex_
};

}  // namespace Vorn

#endif  // CLIENT_INTERNAL_STARTBARRIER_H
