#ifndef CLIENT_LINK_HEARTBEAT_H
#define CLIENT_LINK_HEARTBEAT_H

#include <cstdint>

#include <boost/function.hpp>
#include <boost/thread/barrier.hpp>
#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>
#include <boost/thread/thread.hpp>

// A watchdog thread: while armed, it calls its callback once a whole period
// passes without a kick. The session arms it after each authentication and
// kicks it before each event receive, so a silent service is noticed.
//
// Armed and sleeping, a kick starts a new full period and a disarm ends the
// sleep without a call. After firing, the thread waits (still armed unless
// the callback disarmed it) until armed again, kicked (a new period) or
// stopped. The deadline is taken on the wall clock, so a jump of the system
// clock lengthens or shortens the period in progress.
//
// Threads: every member function may be called from any thread but the
// heartbeat's own, except Kick, Disarm and Arm, which the callback may call
// too. The lock is held only briefly and never while another lock is taken or
// the callback runs; it comes after the session's request lock. Exceptions
// from the callback are caught and ignored.
class Heartbeat {
 public:
  // Starts the thread, disarmed, and returns once it runs. `period` is in
  // milliseconds; `callback` may be empty (arming then does nothing). Throws
  // the threading library's exceptions when the thread cannot be made.
  Heartbeat(int32_t period, boost::function<void()> callback);
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;

  // Stops and joins the thread when Stop was not called.
  ~Heartbeat();

  // When armed with a callback: restarts the period and gives true.
  // Otherwise false.
  bool Kick();

  // When armed: disarms, ending a sleep without calling the callback.
  void Disarm();

  // The callback becomes `callback`; when not armed and the callback is not
  // empty, arms and wakes the thread (a new period begins).
  void Arm(boost::function<void()> callback);

  // Ends and joins the thread. Prompt whether it sleeps or waits; waits for a
  // callback in progress to return.
  void Stop();

  bool IsArmed() const;

 private:
  void Run();

  const int32_t m_period;
  boost::barrier m_startBarrier{2};
  mutable boost::mutex m_lock;
  boost::condition_variable_any m_condition;
  boost::function<void()> m_callback;  // guarded by m_lock
  bool m_running = true;               // guarded by m_lock
  bool m_armed = false;                // guarded by m_lock
  boost::thread m_thread;              // started last, by the constructor
};

#endif  // CLIENT_LINK_HEARTBEAT_H
