#include "client/link/Heartbeat.h"

#include <boost/thread/lock_guard.hpp>
#include <boost/thread/lock_types.hpp>
#include <boost/thread/thread_time.hpp>

Heartbeat::Heartbeat(int32_t period, boost::function<void()> callback)
    : m_period(period), m_callback(std::move(callback)) {
  m_thread = boost::thread(&Heartbeat::Run, this);
  m_startBarrier.wait();
}

Heartbeat::~Heartbeat() {
  if (m_thread.joinable()) Stop();
}

bool Heartbeat::Kick() {
  boost::lock_guard<boost::mutex> guard(m_lock);
  if (!m_armed || !m_callback) return false;
  m_thread.interrupt();
  return true;
}

void Heartbeat::Disarm() {
  boost::lock_guard<boost::mutex> guard(m_lock);
  if (!m_armed) return;
  m_armed = false;
  m_thread.interrupt();
}

void Heartbeat::Arm(boost::function<void()> callback) {
  boost::lock_guard<boost::mutex> guard(m_lock);
  m_callback = std::move(callback);
  if (!m_armed && m_callback) {
    m_armed = true;
    m_condition.notify_all();
  }
}

void Heartbeat::Stop() {
  {
    boost::lock_guard<boost::mutex> guard(m_lock);
    m_running = false;
    m_armed = false;
    m_thread.interrupt();
    m_condition.notify_all();
  }
  if (m_thread.joinable()) m_thread.join();
}

bool Heartbeat::IsArmed() const {
  boost::lock_guard<boost::mutex> guard(m_lock);
  return m_armed;
}

void Heartbeat::Run() {
  {
    // The constructor may return, and a kick interrupt this thread, before it
    // has left the barrier: the interruption must wait for the first sleep
    // or wait instead of ending the thread here.
    boost::this_thread::disable_interruption deferred;
    m_startBarrier.wait();
  }
  boost::unique_lock<boost::mutex> lock(m_lock);
  while (m_running) {
    while (m_armed) {
      lock.unlock();
      boost::system_time deadline = boost::get_system_time() + boost::posix_time::milliseconds(m_period);
      bool interrupted = false;
      try {
        boost::this_thread::sleep(deadline);
      } catch (const boost::thread_interrupted&) {
        interrupted = true;
      }
      lock.lock();
      if (!m_armed) break;
      if (interrupted) continue;  // a kick: a new period
      boost::function<void()> callback = m_callback;
      lock.unlock();
      try {
        if (callback) callback();
      } catch (...) {
        // The watchdog outlives whatever its callback throws.
      }
      lock.lock();
      break;
    }
    if (!m_running) break;
    try {
      m_condition.wait(lock);
    } catch (const boost::thread_interrupted&) {
      // A kick or a stop: look at the state again.
    }
  }
}
