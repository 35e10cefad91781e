// Frames from the service to the application, across processes.
//
// A publisher process (this program run with --publisher) runs the stand-in
// tracking service and publishes frame events of two hands, ten pointables,
// an interaction box and three gestures on its event link, each stamped with
// CLOCK_MONOTONIC microseconds as it is sent. This process receives them
// twice at the same time (the same frames, under the same load):
//   - the baseline: a bare libzmq SUB that deciphers each part as the link
//     does, joins the parts and reads the frame's id and timestamp from the
//     first bytes of the envelope (no parse, no frame objects);
//   - the client: a Controller whose listener's OnFrame reads GetFrame(0).
// Both record now - timestamp for each frame they see. Printed (never
// judged by the program):
//   - publish-to-receive latency p50, p99 and max per rate, the client's
//     frames that waited behind a keep-alive (one every 600 frame events)
//     apart, and the ratio of the p99s;
//   - frames published, received (entering the history) and lost per second
//     up to flat out: lost before the client (publisher queue, socket) and
//     overwritten in the client's incoming ring;
//   - CPU time and context switches per frame of each thread involved, and
//     heap allocations per frame of the whole receiving process;
//   - events above the link's 128 KiB part size (multipart) in MB/s;
//   - how long destroying the last controller takes, and detaching and
//     exiting a process, while frames flow, while the service is silent and
//     while a keep-alive's reply is held back.
// With --smoke everything runs once with few frames (a check that the
// harness works, not a measurement).
#define OPENSSL_SUPPRESS_DEPRECATED

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zmq.h>

#include "DataStructures/Vorn.pb.h"
#include "bench/support/AllocationCounter.h"
#include "client/Controller.h"
#include "client/Frame.h"
#include "client/Listener.h"
#include "client/internal/LinkController.h"
#include "client/internal/testing/LinkControllerTestPeer.h"
#include "client/link/DataUtil.h"
#include "client/link/LinkKeySettings.h"
#include "client/link/LinkTypes.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"
#include "tools/tracking_standin/TrackingStandin.h"

namespace {

namespace wire = ::Vorn::Message;
using Clock = std::chrono::steady_clock;

// CLOCK_MONOTONIC, as the publisher stamps frames (the steady clock is that
// clock here).
int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

int Tid() { return static_cast<int>(syscall(SYS_gettid)); }

// --- Lines between the processes ---------------------------------------------

class LineReader {
 public:
  explicit LineReader(int fd) : m_fd(fd) {}
  // The next line without its end; false on end of input or after
  // `timeoutMs` (negative: no limit).
  bool Read(std::string& line, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
      const size_t end = m_buffer.find('\n');
      if (end != std::string::npos) {
        line = m_buffer.substr(0, end);
        m_buffer.erase(0, end + 1);
        return true;
      }
      int wait = -1;
      if (timeoutMs >= 0) {
        wait = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
        if (wait <= 0) return false;
      }
      pollfd item{m_fd, POLLIN, 0};
      const int ready = poll(&item, 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char chunk[512];
      const ssize_t got = read(m_fd, chunk, sizeof chunk);
      if (got <= 0) return false;
      m_buffer.append(chunk, static_cast<size_t>(got));
    }
  }
  // Whether a whole line is waiting, after up to `timeoutMs`.
  bool Waiting(int timeoutMs) {
    if (m_buffer.find('\n') != std::string::npos) return true;
    pollfd item{m_fd, POLLIN, 0};
    if (poll(&item, 1, timeoutMs) <= 0) return false;
    char chunk[512];
    const ssize_t got = read(m_fd, chunk, sizeof chunk);
    if (got > 0) m_buffer.append(chunk, static_cast<size_t>(got));
    return m_buffer.find('\n') != std::string::npos;
  }

 private:
  int m_fd;
  std::string m_buffer;
};

void WriteLine(int fd, const std::string& text) {
  const std::string line = text + "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A number from the text, in the classic locale; 0 when there is none.
template <class Number>
Number ToNumber(const std::string& text) {
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  Number value = 0;
  in >> value;
  return value;
}

int64_t ToInt(const std::string& text) { return ToNumber<int64_t>(text); }
double ToDouble(const std::string& text) { return ToNumber<double>(text); }

// A child process running this program with `args`, its standard input and
// output connected to this process.
struct Child {
  pid_t pid = -1;
  int toChild = -1;
  std::unique_ptr<LineReader> fromChild;
  int fromFd = -1;

  bool Spawn(const std::vector<std::string>& args) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    static char self[] = "/proc/self/exe";
    argv.push_back(self);
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execv("/proc/self/exe", argv.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    toChild = in[1];
    fromFd = out[0];
    fromChild.reset(new LineReader(fromFd));
    return true;
  }
  // Sends `command` and reads the one-line answer.
  std::vector<std::string> Ask(const std::string& command, int timeoutMs = 15000) {
    WriteLine(toChild, command);
    std::string line;
    if (!fromChild->Read(line, timeoutMs)) {
      std::fprintf(stderr, "no answer to '%s'\n", command.c_str());
      return {};
    }
    return Words(line);
  }
  int Wait() {
    if (toChild >= 0) close(toChild);
    toChild = -1;
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    pid = -1;
    if (fromFd >= 0) close(fromFd);
    fromFd = -1;
    return status;
  }
};

// --- The publisher process ------------------------------------------------------

// The frame events published: realistic ones of about 1-2 KB, and big ones
// of about 300 KB (camera images) that the link splits into three parts.
wire::Message NormalEvent() {
  return Vorn::Tools::FrameEvent(Vorn::Tools::Scenario(2, 10, 3, 7), 0);
}
wire::Message BigEvent() {
  Vorn::Tools::FrameMessageBuilder builder;
  builder.frame() = Vorn::Tools::Scenario(2, 10, 3, 7);
  builder.Images(640, 240);
  return Vorn::Tools::FrameEvent(builder.Build(), 0);
}

// The service side: the stand-in answers the command link, and announces
// as the event port a publishing socket that a thread of this class owns,
// so that each frame goes out from the thread that paces it (stamped,
// serialised, split and enciphered as the stand-in does) with no hand-over.
// While idle the thread publishes a 415 event every 500 ms, as the stand-in
// does, so that the client's heartbeat holds.
class Publisher {
 public:
  struct Result {
    int64_t first = 0;
    int64_t last = 0;
    int64_t published = 0;
    double seconds = 0;
  };

  ~Publisher() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_quit = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) m_thread.join();
    if (m_socket != nullptr) zmq_close(m_socket);
    if (m_context != nullptr) zmq_ctx_term(m_context);
  }

  bool Start() {
    m_context = zmq_ctx_new();
    m_socket = zmq_socket(m_context, ZMQ_PUB);
    int linger = 0;
    zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof linger);
    if (zmq_bind(m_socket, "tcp://127.0.0.1:*") != 0) return false;
    char address[256] = {};
    size_t length = sizeof address;
    zmq_getsockopt(m_socket, ZMQ_LAST_ENDPOINT, address, &length);
    m_eventPort = std::atoi(std::strrchr(address, ':') + 1);
    Vorn::Tools::TrackingStandin::Options options;
    options.commandPort = 0;
    options.eventPort = 0;
    options.announcedEventPort = m_eventPort;
    options.framesPerSecond = 0.0;  // its own socket, unseen, publishes nothing of interest
    options.pidMode = Vorn::Tools::TrackingStandin::PidMode::Zero;
    m_standin.reset(new Vorn::Tools::TrackingStandin(options));
    if (!m_standin->Start()) return false;
    m_thread = std::thread([this]() { Loop(); });
    return true;
  }
  Vorn::Tools::TrackingStandin& Standin() { return *m_standin; }
  int EventPort() const { return m_eventPort; }

  // Publishes `count` frames at `rate` per second (0: flat out).
  void Run(double rate, int64_t count, bool big) { Order(Mode::Run, rate, count, big); }
  // Publishes a frame every 2 ms until the next order.
  void Warm() { Order(Mode::Warm, 0, 0, false); }
  // Ends a warm-up; waits for a run to end. The last id published.
  int64_t Idle() {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_mode == Mode::Warm) m_mode = Mode::Idle;
    m_changed.notify_all();
    m_changed.wait(lock, [this]() { return m_mode == Mode::Idle && !m_busy; });
    return m_lastId;
  }
  Result LastResult() {
    Idle();
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_result;
  }

 private:
  enum class Mode { Idle, Warm, Run };

  void Order(Mode mode, double rate, int64_t count, bool big) {
    Idle();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mode = mode;
    m_rate = rate;
    m_count = count;
    m_big = big;
    m_busy = true;
    m_changed.notify_all();
  }

  void Send(const wire::Message& envelope) {
    Vorn::Tools::SendRawMessage(m_socket, m_codec.Split(envelope.SerializeAsString()));
  }
  void SendFrame(wire::Message& envelope, int64_t id) {
    wire::Frame* frame = envelope.mutable_event()->mutable_frame();
    frame->set_id(id);
    frame->set_timestamp(NowMicros());
    Send(envelope);
  }

  void Loop() {
    const wire::Message normal = NormalEvent();
    const wire::Message big = BigEvent();
    wire::Message tick;
    tick.set_type(wire::Message::Event);
    tick.mutable_event()->set_type(wire::Event::Unhandled);
    int64_t nextId = 1;
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_quit) {
      if (m_mode == Mode::Idle) {
        m_busy = false;
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, std::chrono::milliseconds(500), [this]() { return m_quit || m_mode != Mode::Idle; })) {
          Send(tick);
        }
        continue;
      }
      if (m_mode == Mode::Warm) {
        wire::Message envelope = normal;
        while (!m_quit && m_mode == Mode::Warm) {
          lock.unlock();
          SendFrame(envelope, nextId);
          lock.lock();
          m_lastId = nextId++;
          m_changed.wait_for(lock, std::chrono::milliseconds(2), [this]() { return m_quit || m_mode != Mode::Warm; });
        }
        continue;
      }
      // A run.
      const double rate = m_rate;
      const int64_t count = m_count;
      wire::Message envelope = m_big ? big : normal;
      lock.unlock();
      Result result;
      result.first = nextId;
      const int64_t period = rate > 0 ? static_cast<int64_t>(1e9 / rate) : 0;
      timespec next;
      clock_gettime(CLOCK_MONOTONIC, &next);
      const auto start = Clock::now();
      for (int64_t i = 0; i < count; ++i) {
        if (period > 0) {
          clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
          next.tv_nsec += period;
          while (next.tv_nsec >= 1000000000) {
            next.tv_nsec -= 1000000000;
            ++next.tv_sec;
          }
          // Behind by more than a period (a stall): no burst to catch up.
          timespec now;
          clock_gettime(CLOCK_MONOTONIC, &now);
          const int64_t late = (now.tv_sec - next.tv_sec) * 1000000000 + (now.tv_nsec - next.tv_nsec);
          if (late > period) next = now;
        }
        SendFrame(envelope, nextId++);
        ++result.published;
      }
      result.last = nextId - 1;
      result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      lock.lock();
      m_result = result;
      m_lastId = result.last;
      m_mode = Mode::Idle;
    }
  }

  const Vorn::Tools::StandinCodec m_codec{LinkKeySettings::Process()};
  std::unique_ptr<Vorn::Tools::TrackingStandin> m_standin;
  void* m_context = nullptr;
  void* m_socket = nullptr;  // the publishing thread's once it runs
  int m_eventPort = 0;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_quit = false;          // guarded by m_mutex
  Mode m_mode = Mode::Idle;     // guarded by m_mutex
  bool m_busy = false;          // guarded by m_mutex: an order not yet finished
  double m_rate = 0;            // guarded by m_mutex
  int64_t m_count = 0;          // guarded by m_mutex
  bool m_big = false;           // guarded by m_mutex
  int64_t m_lastId = 0;         // guarded by m_mutex
  Result m_result;              // guarded by m_mutex
};

size_t KeepAlives(const Vorn::Tools::TrackingStandin& standin) {
  size_t n = 0;
  for (const auto& r : standin.Requests()) n += r.type == wire::Request::KeepAlive ? 1 : 0;
  return n;
}

// Commands, one per line on standard input, each answered by one line:
//   warm | stop | run <rate> <count> <normal|big> | wait | keepalives |
//   stall-keepalive | wait-keepalive <n> | sizes | quit
int RunPublisher() {
  LineReader in(0);
  Publisher publisher;
  if (!publisher.Start()) {
    WriteLine(1, "failed");
    return 1;
  }
  WriteLine(1, "ports " + std::to_string(publisher.Standin().CommandPort()) + " " +
                   std::to_string(publisher.EventPort()));
  std::string line;
  while (in.Read(line, -1)) {
    const std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "warm") {
      publisher.Warm();
      WriteLine(1, "ok");
    } else if (w[0] == "stop") {
      WriteLine(1, "stopped " + std::to_string(publisher.Idle()));
    } else if (w[0] == "run" && w.size() == 4) {
      publisher.Run(ToDouble(w[1]), ToInt(w[2]), w[3] == "big");
      WriteLine(1, "ok");
    } else if (w[0] == "wait") {
      const Publisher::Result r = publisher.LastResult();
      std::ostringstream out;
      out.imbue(std::locale::classic());
      out << "done " << r.first << " " << r.last << " " << r.published << " " << r.seconds;
      WriteLine(1, out.str());
    } else if (w[0] == "keepalives") {
      WriteLine(1, "n " + std::to_string(KeepAlives(publisher.Standin())));
    } else if (w[0] == "stall-keepalive") {
      publisher.Standin().StallNextRequest(wire::Request::KeepAlive);
      WriteLine(1, "ok");
    } else if (w[0] == "wait-keepalive" && w.size() == 2) {
      const bool got = publisher.Standin().WaitForRequest(wire::Request::KeepAlive, std::chrono::seconds(20),
                                                          static_cast<size_t>(ToInt(w[1])));
      WriteLine(1, got ? "ok" : "fail");
    } else if (w[0] == "sizes") {
      WriteLine(1, "sizes " + std::to_string(NormalEvent().ByteSizeLong()) + " " +
                       std::to_string(BigEvent().ByteSizeLong()));
    } else if (w[0] == "quit") {
      break;
    } else {
      WriteLine(1, "unknown");
    }
  }
  return 0;
}

// --- Threads of this process --------------------------------------------------

struct ThreadStat {
  int64_t cpuNs = 0;
  int64_t voluntary = 0;
  int64_t involuntary = 0;
};

ThreadStat operator-(const ThreadStat& a, const ThreadStat& b) {
  return {a.cpuNs - b.cpuNs, a.voluntary - b.voluntary, a.involuntary - b.involuntary};
}

ThreadStat ReadThreadStat(int tid) {
  ThreadStat s;
  const std::string dir = "/proc/self/task/" + std::to_string(tid) + "/";
  std::ifstream sched(dir + "schedstat");
  sched >> s.cpuNs;  // nanoseconds on the CPU
  std::ifstream status(dir + "status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) s.voluntary = ToInt(line.substr(24));
    if (line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) s.involuntary = ToInt(line.substr(27));
  }
  return s;
}

std::vector<int> ThreadIds() {
  std::vector<int> tids;
  const std::string listing = "/proc/self/task";
  // No <filesystem> dependency: the task folder is read through opendir.
  if (DIR* dir = opendir(listing.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') tids.push_back(static_cast<int>(ToInt(entry->d_name)));
    }
    closedir(dir);
  }
  std::sort(tids.begin(), tids.end());
  return tids;
}

std::string ThreadName(int tid) {
  std::ifstream comm("/proc/self/task/" + std::to_string(tid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

bool IsMessagingThread(int tid) { return ThreadName(tid).rfind("ZMQbg", 0) == 0; }

// The threads a run is charged to, by role, with their readings.
struct ThreadSet {
  std::vector<std::pair<std::string, int>> threads;  // role, tid
  std::map<std::string, ThreadStat> Read() const {
    std::map<std::string, ThreadStat> readings;
    for (const auto& t : threads) {
      ThreadStat s = ReadThreadStat(t.second);
      ThreadStat& r = readings[t.first];
      r.cpuNs += s.cpuNs;
      r.voluntary += s.voluntary;
      r.involuntary += s.involuntary;
    }
    return readings;
  }
};

// The messaging library's I/O threads that run now.
void AddMessagingThreads(ThreadSet& set) {
  for (int tid : ThreadIds()) {
    if (ThreadName(tid).rfind("ZMQbg/IO", 0) == 0) set.threads.push_back({"zmq I/O", tid});
  }
}

// --- Receivers ------------------------------------------------------------------

struct Sample {
  int64_t id;
  int64_t latencyUs;
  int64_t arrivalUs;
  bool keepAlive;  // a keep-alive went out since the previous sample
};

// What a receiver saw; written by its receiving thread, read by the driver.
class SampleLog {
 public:
  SampleLog() { m_samples.reserve(1 << 20); }
  void Add(int64_t id, int64_t arrivalUs, int64_t timestampUs, bool keepAlive) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_samples.push_back({id, arrivalUs - timestampUs, arrivalUs, keepAlive});
    }
    m_calls.fetch_add(1, std::memory_order_relaxed);
    if (id > m_lastId.load(std::memory_order_relaxed)) m_lastId.store(id, std::memory_order_release);
  }
  int64_t LastId() const { return m_lastId.load(std::memory_order_acquire); }
  uint64_t Calls() const { return m_calls.load(std::memory_order_relaxed); }
  std::vector<Sample> Between(int64_t first, int64_t last) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Sample> out;
    for (const Sample& s : m_samples) {
      if (s.id >= first && s.id <= last) out.push_back(s);
    }
    return out;
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Sample> m_samples;
  std::atomic<int64_t> m_lastId{0};
  std::atomic<uint64_t> m_calls{0};
};

// Reads a varint at `p`; false past `end`.
bool Varint(const uint8_t*& p, const uint8_t* end, uint64_t& value) {
  value = 0;
  for (int shift = 0; p < end && shift < 64; shift += 7) {
    const uint8_t byte = *p++;
    value |= static_cast<uint64_t>(byte & 0x7f) << shift;
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// Moves `p` to the payload of length-delimited field `field` of the message
// in [p, end) and `end` to its end; false when the field is not there. Only
// the fields before it are stepped over.
bool EnterField(const uint8_t*& p, const uint8_t*& end, uint32_t field) {
  while (p < end) {
    uint64_t key = 0;
    uint64_t value = 0;
    if (!Varint(p, end, key)) return false;
    switch (key & 7) {
      case 0:
        if (!Varint(p, end, value)) return false;
        break;
      case 1:
        p += 8;
        break;
      case 5:
        p += 4;
        break;
      case 2:
        if (!Varint(p, end, value) || value > static_cast<uint64_t>(end - p)) return false;
        if ((key >> 3) == field) {
          end = p + value;
          return true;
        }
        p += value;
        break;
      default:
        return false;
    }
  }
  return false;
}

// The id and timestamp of the frame in a serialised frame event envelope,
// from its first bytes; false for any other message.
bool PeekFrame(const uint8_t* data, size_t size, int64_t& id, int64_t& timestamp) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  if (!EnterField(p, end, 4) || !EnterField(p, end, 400)) return false;  // Message.event, Event.frame
  bool haveId = false;
  bool haveTime = false;
  while (p < end && !(haveId && haveTime)) {
    uint64_t key = 0;
    uint64_t value = 0;
    if (!Varint(p, end, key) || (key & 7) != 0 || !Varint(p, end, value)) return false;
    if ((key >> 3) == 1) id = static_cast<int64_t>(value), haveId = true;
    if ((key >> 3) == 2) timestamp = static_cast<int64_t>(value), haveTime = true;
  }
  return haveId && haveTime;
}

// The baseline: a bare SUB on the service's event port, the link's cipher on
// each part, the parts joined, the frame's id and time read from the first
// bytes.
class BareSubscriber {
 public:
  explicit BareSubscriber(int port) : m_port(port) {
    m_thread = std::thread([this]() { Run(); });
    while (!m_ready.load()) std::this_thread::yield();
  }
  ~BareSubscriber() {
    m_stop.store(true);
    m_thread.join();
  }
  const SampleLog& Log() const { return m_log; }
  int ThreadId() const { return m_tid.load(); }
  uint64_t Bytes() const { return m_bytes.load(); }

 private:
  void Run() {
    m_tid.store(Tid());
    BF_KEY key;
    DataUtil::MakeKeySchedule(LinkKeySettings::Process().seed, key);
    void* context = zmq_ctx_new();
    void* sub = zmq_socket(context, ZMQ_SUB);
    int linger = 0;
    int timeout = 50;
    zmq_setsockopt(sub, ZMQ_LINGER, &linger, sizeof linger);
    zmq_setsockopt(sub, ZMQ_RCVTIMEO, &timeout, sizeof timeout);
    zmq_setsockopt(sub, ZMQ_SUBSCRIBE, "", 0);
    const std::string address = "tcp://127.0.0.1:" + std::to_string(m_port);
    zmq_connect(sub, address.c_str());
    m_ready.store(true);
    std::vector<uint8_t> part(kLinkPartSize);
    std::vector<uint8_t> joined(4 << 20);
    while (!m_stop.load(std::memory_order_relaxed)) {
      size_t offset = 0;
      int more = 1;
      bool whole = false;
      while (more) {
        const int got = zmq_recv(sub, part.data(), part.size(), 0);
        if (got < 0) break;
        DataUtil::CipherInPlace(part.data(), part.data(), got, key, false);
        const size_t size = std::min(static_cast<size_t>(got), joined.size() - std::min(offset, joined.size()));
        std::memcpy(joined.data() + offset, part.data(), size);
        offset += static_cast<size_t>(got);
        size_t s = sizeof more;
        zmq_getsockopt(sub, ZMQ_RCVMORE, &more, &s);
        whole = more == 0;
      }
      if (!whole) continue;
      int64_t id = 0;
      int64_t stamp = 0;
      if (PeekFrame(joined.data(), std::min(offset, joined.size()), id, stamp)) {
        m_log.Add(id, NowMicros(), stamp, false);
        m_bytes.fetch_add(offset, std::memory_order_relaxed);
      }
    }
    zmq_close(sub);
    zmq_ctx_term(context);
  }

  const int m_port;
  SampleLog m_log;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_tid{0};
  std::atomic<bool> m_ready{false};
  std::atomic<uint64_t> m_bytes{0};
  std::thread m_thread;
};

// The client: OnFrame reads the newest frame of the history.
class FrameRecorder : public Vorn::Listener {
 public:
  void OnFrame(const Vorn::Controller& controller) override {
    const Vorn::Frame frame = controller.GetFrame(0);
    const int64_t now = NowMicros();
    if (m_dispatcherTid.load(std::memory_order_relaxed) == 0) m_dispatcherTid.store(Tid());
    const int32_t counter = Vorn::LinkControllerTestPeer(Vorn::LinkController::Local()).KeepAliveCounter();
    const bool keepAlive = counter < m_lastCounter;
    m_lastCounter = counter;
    m_log.Add(frame.GetId(), now, frame.GetTimestamp(), keepAlive);
  }
  const SampleLog& Log() const { return m_log; }
  int DispatcherTid() const { return m_dispatcherTid.load(); }

 private:
  SampleLog m_log;
  std::atomic<int> m_dispatcherTid{0};
  int32_t m_lastCounter = 0;  // dispatcher thread only
};

// --- Runs ---------------------------------------------------------------------------

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));  // polling an atomic, bounded by the limit
  }
  return true;
}

struct Figures {
  std::string label;
  double rate = 0;          // asked for; 0 flat out
  int64_t first = 0;
  int64_t last = 0;
  int64_t published = 0;
  double publishSeconds = 0;
  double receiveSeconds = 0;  // from the first publish to the last sample
  std::vector<Sample> samples;
  uint64_t calls = 0;             // OnFrame calls, or baseline receptions
  uint64_t queued = 0;            // client: pushed into the incoming ring
  uint64_t overwritten = 0;       // client: overwritten there
  std::map<std::string, ThreadStat> threads;
  Vorn::Bench::AllocationTally allocations;
  uint64_t bytes = 0;
  bool ok = true;
};

// Asks the publisher for a run of `count` frames at `rate` (0 flat out) and
// waits for its summary; false when none came. Fills what it reports.
bool PublishRun(Child& publisher, double rate, int64_t count, bool big, Figures& f) {
  std::ostringstream command;
  command.imbue(std::locale::classic());
  command << "run " << rate << " " << count << " " << (big ? "big" : "normal");
  publisher.Ask(command.str());
  const int limitMs = static_cast<int>(rate > 0 ? count * 1000 / rate : count) + 60000;
  const std::vector<std::string> done = publisher.Ask("wait", limitMs);
  if (done.size() != 5) return false;
  f.first = ToInt(done[1]);
  f.last = ToInt(done[2]);
  f.published = ToInt(done[3]);
  f.publishSeconds = ToDouble(done[4]);
  return true;
}

// One measured run: warm the path up, let the warm-up drain, publish, wait
// for the last frame (or 2 s without progress), take the differences.
template <class Receiver>
Figures MeasureRun(Child& publisher, const Receiver& receiver, const ThreadSet& threads, double rate, int64_t count,
                   bool big) {
  Figures f;
  f.rate = rate;
  const SampleLog& log = receiver.Log();
  const int64_t before = log.LastId();
  publisher.Ask("warm");
  if (!WaitUntil([&]() { return log.LastId() > before; }, std::chrono::seconds(20))) f.ok = false;
  const std::vector<std::string> stopped = publisher.Ask("stop");
  const int64_t warmLast = stopped.size() == 2 ? ToInt(stopped[1]) : 0;
  WaitUntil([&]() { return log.LastId() >= warmLast; }, std::chrono::seconds(5));
  const auto readings = threads.Read();
  const Vorn::Bench::AllocationTally allocations = Vorn::Bench::ReadAllocations();
  const uint64_t calls = log.Calls();
  const uint64_t queued = Vorn::LinkController::Local().FramesQueued();
  const uint64_t overwritten = Vorn::LinkController::Local().FramesOverwritten();
  const uint64_t bytes = receiver.Bytes();
  const int64_t start = NowMicros();
  if (!PublishRun(publisher, rate, count, big, f)) {
    f.ok = false;
    return f;
  }
  // The last frame, or 2 s in which nothing new arrived.
  int64_t seen = log.LastId();
  auto progress = Clock::now();
  while (log.LastId() < f.last && Clock::now() - progress < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (log.LastId() != seen) {
      seen = log.LastId();
      progress = Clock::now();
    }
  }
  f.samples = log.Between(f.first, f.last);
  int64_t firstPublish = INT64_MAX;
  int64_t lastArrival = start;
  for (const Sample& s : f.samples) {
    firstPublish = std::min(firstPublish, s.arrivalUs - s.latencyUs);
    lastArrival = std::max(lastArrival, s.arrivalUs);
  }
  if (!f.samples.empty()) f.receiveSeconds = static_cast<double>(lastArrival - firstPublish) / 1e6;
  f.calls = log.Calls() - calls;
  f.queued = Vorn::LinkController::Local().FramesQueued() - queued;
  f.overwritten = Vorn::LinkController::Local().FramesOverwritten() - overwritten;
  f.bytes = receiver.Bytes() - bytes;
  f.allocations = Vorn::Bench::ReadAllocations() - allocations;
  const auto after = threads.Read();
  for (const auto& t : after) f.threads[t.first] = t.second - readings.at(t.first);
  return f;
}

// The same with the baseline and the client receiving the same frames at
// the same time (one run, the same load on the machine for both): the
// baseline's figures first. Threads whose role begins with "base " are the
// baseline's; the allocations are the whole process's, in both.
std::pair<Figures, Figures> MeasureBoth(Child& publisher, const BareSubscriber& bare, const FrameRecorder& recorder,
                                        const ThreadSet& threads, double rate, int64_t count, bool big) {
  Figures b;
  Figures c;
  b.rate = c.rate = rate;
  const SampleLog& bl = bare.Log();
  const SampleLog& cl = recorder.Log();
  auto both = [&](int64_t id) { return bl.LastId() >= id && cl.LastId() >= id; };
  const int64_t before = std::max(bl.LastId(), cl.LastId());
  publisher.Ask("warm");
  if (!WaitUntil([&]() { return both(before + 1); }, std::chrono::seconds(20))) b.ok = c.ok = false;
  const std::vector<std::string> stopped = publisher.Ask("stop");
  const int64_t warmLast = stopped.size() == 2 ? ToInt(stopped[1]) : 0;
  WaitUntil([&]() { return both(warmLast); }, std::chrono::seconds(5));
  const auto readings = threads.Read();
  const Vorn::Bench::AllocationTally allocations = Vorn::Bench::ReadAllocations();
  const uint64_t bCalls = bl.Calls();
  const uint64_t cCalls = cl.Calls();
  const uint64_t queued = Vorn::LinkController::Local().FramesQueued();
  const uint64_t overwritten = Vorn::LinkController::Local().FramesOverwritten();
  const uint64_t bytes = bare.Bytes();
  if (!PublishRun(publisher, rate, count, big, b)) {
    b.ok = c.ok = false;
    return {b, c};
  }
  c.first = b.first;
  c.last = b.last;
  c.published = b.published;
  c.publishSeconds = b.publishSeconds;
  // Both at the last frame, or 2 s in which neither saw anything new.
  int64_t seen = bl.LastId() + cl.LastId();
  auto progress = Clock::now();
  while (!both(b.last) && Clock::now() - progress < std::chrono::seconds(2)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (bl.LastId() + cl.LastId() != seen) {
      seen = bl.LastId() + cl.LastId();
      progress = Clock::now();
    }
  }
  const Vorn::Bench::AllocationTally spent = Vorn::Bench::ReadAllocations() - allocations;
  const auto after = threads.Read();
  for (Figures* f : {&b, &c}) {
    f->samples = (f == &b ? bl : cl).Between(f->first, f->last);
    int64_t firstPublish = INT64_MAX;
    int64_t lastArrival = 0;
    for (const Sample& s : f->samples) {
      firstPublish = std::min(firstPublish, s.arrivalUs - s.latencyUs);
      lastArrival = std::max(lastArrival, s.arrivalUs);
    }
    if (!f->samples.empty()) f->receiveSeconds = static_cast<double>(lastArrival - firstPublish) / 1e6;
    f->allocations = spent;
  }
  b.calls = bl.Calls() - bCalls;
  c.calls = cl.Calls() - cCalls;
  c.queued = Vorn::LinkController::Local().FramesQueued() - queued;
  c.overwritten = Vorn::LinkController::Local().FramesOverwritten() - overwritten;
  b.bytes = bare.Bytes() - bytes;
  for (const auto& t : after) {
    const bool base = t.first.rfind("base ", 0) == 0;
    (base ? b : c).threads[base ? t.first.substr(5) : t.first] = t.second - readings.at(t.first);
  }
  return {b, c};
}

struct Latency {
  size_t n = 0;
  double p50 = 0;
  double p99 = 0;
  double max = 0;
};

Latency Summarise(std::vector<int64_t> values) {
  Latency l;
  l.n = values.size();
  if (values.empty()) return l;
  std::sort(values.begin(), values.end());
  l.p50 = static_cast<double>(values[values.size() / 2]);
  l.p99 = static_cast<double>(values[std::min(values.size() - 1, values.size() * 99 / 100)]);
  l.max = static_cast<double>(values.back());
  return l;
}

Latency Latencies(const Figures& f, int keepAlive) {  // -1 all, 0 without keep-alive frames, 1 only them
  std::vector<int64_t> v;
  for (const Sample& s : f.samples) {
    if (keepAlive < 0 || (keepAlive == 1) == s.keepAlive) v.push_back(s.latencyUs);
  }
  return Summarise(v);
}

// The number of distinct frame ids seen, for gaps.
size_t DistinctIds(const Figures& f) {
  std::vector<int64_t> ids;
  for (const Sample& s : f.samples) ids.push_back(s.id);
  std::sort(ids.begin(), ids.end());
  return static_cast<size_t>(std::unique(ids.begin(), ids.end()) - ids.begin());
}

// A process that attaches a controller, reports "ready" at its first frame,
// and on any line destroys the controller, reports how long that took and
// exits.
int RunExitProbe() {
  LineReader in(0);
  FrameRecorder recorder;
  int64_t detachUs = 0;
  {
    std::unique_ptr<Vorn::Controller> controller(new Vorn::Controller(recorder));
    const bool flowing = WaitUntil([&]() { return recorder.Log().LastId() > 0; }, std::chrono::seconds(20));
    WriteLine(1, flowing ? "ready" : "fail");
    std::string line;
    in.Read(line, 120000);
    const int64_t start = NowMicros();
    controller.reset();
    detachUs = NowMicros() - start;
  }
  WriteLine(1, "detached " + std::to_string(detachUs));
  return 0;
}

struct Options {
  bool smoke = false;
  double scale = 1.0;  // multiplies the frame counts
};

std::string Fixed(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string RateName(double rate) { return rate > 0 ? Fixed(rate, 0) : std::string("flat out"); }

struct Detach {
  std::string label;
  std::vector<double> detachMs;
  std::vector<double> exitMs;
};

void PrintLatencies(const std::vector<Figures>& base, const std::vector<Figures>& client, size_t eventBytes) {
  std::printf("\nPublish to receive latency, microseconds (frame event of %zu bytes; the client's frames that\n"
              "waited behind a keep-alive, one per 600 frame events, apart):\n",
              eventBytes);
  std::printf("  %8s | %-27s | %-27s | %-10s | %s\n", "frames/s", "baseline  n  p50  p99  max", "client  n  p50  p99  max",
              "p99 ratio", "keep-alive frames: n, max");
  for (size_t i = 0; i < base.size() && i < client.size(); ++i) {
    const Latency b = Latencies(base[i], -1);
    const Latency c = Latencies(client[i], 0);
    const Latency k = Latencies(client[i], 1);
    std::printf("  %8s | %6zu %6.0f %6.0f %6.0f | %6zu %6.0f %6.0f %6.0f | %10.2f | %zu, %.0f\n",
                RateName(base[i].rate).c_str(), b.n, b.p50, b.p99, b.max, c.n, c.p50, c.p99, c.max,
                b.p99 > 0 ? c.p99 / b.p99 : 0.0, k.n, k.max);
  }
}

void PrintFlow(const std::vector<Figures>& base, const std::vector<Figures>& client) {
  std::printf("\nFrames per second and frames lost (published in the run; lost before the client = published\n"
              "minus pushed into its incoming ring; overwritten = pushed but overwritten there before the\n"
              "dispatcher took them; the history receives the rest):\n");
  std::printf("  %8s | %11s | %-20s | %-44s\n", "asked", "published/s", "baseline recv/s lost",
              "client history/s OnFrame/s lost overwritten");
  for (size_t i = 0; i < base.size() && i < client.size(); ++i) {
    const Figures& b = base[i];
    const Figures& c = client[i];
    const double bSpan = b.receiveSeconds > 0 ? b.receiveSeconds : 1;
    const double cSpan = c.receiveSeconds > 0 ? c.receiveSeconds : 1;
    const double history = static_cast<double>(c.queued - c.overwritten);
    std::printf("  %8s | %11.0f | %10.0f %8lld | %10.0f %9.0f %8lld %8llu\n", RateName(b.rate).c_str(),
                b.publishSeconds > 0 ? b.published / b.publishSeconds : 0,
                static_cast<double>(DistinctIds(b)) / bSpan,
                static_cast<long long>(b.published) - static_cast<long long>(DistinctIds(b)), history / cSpan,
                static_cast<double>(c.calls) / cSpan,
                static_cast<long long>(c.published) - static_cast<long long>(c.queued),
                static_cast<unsigned long long>(c.overwritten));
  }
}

void PrintCosts(const Figures& alone, const std::vector<Figures>& base, const std::vector<Figures>& client) {
  std::printf("\nCost per received frame: CPU microseconds and context switches (voluntary+involuntary) per\n"
              "thread; heap allocations (calls, bytes) of the whole receiving process, the baseline's and the\n"
              "client's together on the client's rows (the baseline alone first):\n");
  auto row = [](const char* who, const Figures& f, double frames, bool allocations) {
    std::printf("  %8s %-8s |", RateName(f.rate).c_str(), who);
    for (const auto& t : f.threads) {
      std::printf(" %s %.1f us %.2f cs |", t.first.c_str(), t.second.cpuNs / 1000.0 / frames,
                  (t.second.voluntary + t.second.involuntary) / frames);
    }
    if (allocations) std::printf(" allocs %.2f, %.0f B", f.allocations.calls / frames, f.allocations.bytes / frames);
    std::printf("\n");
  };
  row("alone", alone, std::max<double>(1, static_cast<double>(DistinctIds(alone))), true);
  for (size_t i = 0; i < base.size() && i < client.size(); ++i) {
    const double bFrames = std::max<double>(1, static_cast<double>(DistinctIds(base[i])));
    const double cFrames = std::max<double>(1, static_cast<double>(client[i].queued));
    row("baseline", base[i], bFrames, false);
    row("client", client[i], cFrames, true);
  }
}

// Each event kicks the heartbeat, which wakes its thread: that thread's CPU
// per frame beside the receiver's and the dispatcher's.
void PrintHeartbeat(const std::vector<Figures>& client) {
  std::printf("\nThe heartbeat's share (each event's kick wakes the heartbeat thread), CPU us per frame:\n");
  std::printf("  %8s | %9s | %9s | %10s | %s\n", "frames/s", "heartbeat", "receiver", "dispatcher",
              "heartbeat / (receiver + dispatcher)");
  for (const Figures& f : client) {
    const double frames = std::max<double>(1, static_cast<double>(f.queued));
    auto cpu = [&](const char* role) {
      auto found = f.threads.find(role);
      return found == f.threads.end() ? 0.0 : found->second.cpuNs / 1000.0 / frames;
    };
    const double work = cpu("receiver") + cpu("dispatcher");
    std::printf("  %8s | %9.1f | %9.1f | %10.1f | %.2f\n", RateName(f.rate).c_str(), cpu("heartbeat"), cpu("receiver"),
                cpu("dispatcher"), work > 0 ? cpu("heartbeat") / work : 0.0);
  }
}

void PrintBig(const Figures& b, const Figures& c, size_t bytes) {
  std::printf("\nEvents of %zu bytes (%zu parts of at most %d bytes), published flat out:\n", bytes,
              (bytes + kLinkPartSize - 1) / kLinkPartSize, kLinkPartSize);
  const double bMB = static_cast<double>(DistinctIds(b)) * bytes / 1e6 / std::max(1e-9, b.receiveSeconds);
  const double cMB = static_cast<double>(c.queued - c.overwritten) * bytes / 1e6 / std::max(1e-9, c.receiveSeconds);
  std::printf("  baseline: %lld of %lld received, %.1f MB/s; latency p50 %.0f us, p99 %.0f us\n",
              static_cast<long long>(DistinctIds(b)), static_cast<long long>(b.published), bMB, Latencies(b, -1).p50,
              Latencies(b, -1).p99);
  std::printf("  client:   %llu of %lld into the history (%llu overwritten in the ring), %.1f MB/s; OnFrame latency "
              "p50 %.0f us, p99 %.0f us\n",
              static_cast<unsigned long long>(c.queued - c.overwritten), static_cast<long long>(c.published),
              static_cast<unsigned long long>(c.overwritten), cMB, Latencies(c, -1).p50, Latencies(c, -1).p99);
  if (bMB > 0) std::printf("  client / baseline throughput: %.2f\n", cMB / bMB);
}

void PrintDetach(const std::vector<Detach>& detach) {
  std::printf("\nDestroying the last controller (detach, workers joined, links closed), milliseconds; and, in a\n"
              "process of its own, from the request to exit until the process has ended:\n");
  for (const Detach& d : detach) {
    std::printf("  %-44s", d.label.c_str());
    if (!d.detachMs.empty()) {
      std::printf(" detach:");
      for (double v : d.detachMs) std::printf(" %.1f", v);
    }
    if (!d.exitMs.empty()) {
      std::printf(" detach and exit:");
      for (double v : d.exitMs) std::printf(" %.1f", v);
    }
    std::printf("\n");
  }
}

int Fail(const char* what) {
  std::fprintf(stderr, "client_frames_bench: %s\n", what);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--publisher") == 0) return RunPublisher();
  if (argc >= 2 && std::strcmp(argv[1], "--exit-probe") == 0) return RunExitProbe();
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--smoke") == 0) {
      options.smoke = true;
    } else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc) {
      options.scale = std::max(0.01, ToDouble(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: %s [--smoke] [--scale factor]\n", argv[0]);
      return 2;
    }
  }
  signal(SIGPIPE, SIG_IGN);

  Child publisher;
  if (!publisher.Spawn({"--publisher"})) return Fail("cannot start the publisher");
  std::string line;
  if (!publisher.fromChild->Read(line, 30000)) return Fail("the publisher did not start");
  const std::vector<std::string> ports = Words(line);
  if (ports.size() != 3 || ports[0] != "ports") return Fail("the publisher's service did not start");
  const int eventPort = static_cast<int>(ToInt(ports[2]));
  // The client's command port; exit probes inherit it.
  setenv("VORN_SERVICE_COMMAND_PORT", ports[1].c_str(), 1);
  const std::vector<std::string> sizes = publisher.Ask("sizes");
  const size_t eventBytes = sizes.size() == 3 ? static_cast<size_t>(ToInt(sizes[1])) : 0;
  const size_t bigBytes = sizes.size() == 3 ? static_cast<size_t>(ToInt(sizes[2])) : 0;

  const std::vector<double> latencyRates =
      options.smoke ? std::vector<double>{250, 1000} : std::vector<double>{60, 120, 250, 500, 1000, 2000};
  const std::vector<double> flowRates =
      options.smoke ? std::vector<double>{0} : std::vector<double>{5000, 10000, 20000, 0};
  auto latencyCount = [&](double rate) {
    if (options.smoke) return int64_t{60};
    return static_cast<int64_t>(std::max(1200.0, rate * 4) * options.scale);
  };
  auto flowCount = [&](double rate) {
    if (options.smoke) return int64_t{500};
    return static_cast<int64_t>((rate > 0 ? rate * 3 : 60000) * options.scale);
  };
  const int64_t bigCount = options.smoke ? 10 : static_cast<int64_t>(600 * options.scale);

  Vorn::LinkController::Local();  // the process's link manager first, idle

  std::vector<Figures> baseLatency, baseFlow, clientLatency, clientFlow;
  Figures baseBig, clientBig, baseAlone;
  BareSubscriber bare(eventPort);
  ThreadSet baseThreads;
  baseThreads.threads.push_back({"receiver", bare.ThreadId()});
  // Its I/O thread names itself once it runs.
  WaitUntil([]() { ThreadSet probe; AddMessagingThreads(probe); return !probe.threads.empty(); }, std::chrono::seconds(5));
  AddMessagingThreads(baseThreads);
  // The baseline alone, for its own allocations and CPU without the client.
  std::fprintf(stderr, "baseline alone at 1000 frames/s\n");
  baseAlone = MeasureRun(publisher, bare, baseThreads, 1000, options.smoke ? 60 : 4000, false);

  FrameRecorder recorder;
  const std::vector<int> before = ThreadIds();
  std::unique_ptr<Vorn::Controller> controller(new Vorn::Controller(recorder));
  ThreadSet threads;
  for (const auto& t : baseThreads.threads) threads.threads.push_back({"base " + t.first, t.second});
  {
    std::vector<int> workers;
    std::vector<int> messaging;
    for (int tid : ThreadIds()) {
      if (std::binary_search(before.begin(), before.end(), tid)) continue;
      if (IsMessagingThread(tid)) {
        if (ThreadName(tid).rfind("ZMQbg/IO", 0) == 0) messaging.push_back(tid);
      } else {
        workers.push_back(tid);
      }
    }
    // Made in this order by the start: the session's heartbeat, then the
    // task, receiver and dispatcher threads.
    static const char* const kRoles[] = {"heartbeat", "task", "receiver", "dispatcher"};
    for (size_t i = 0; i < workers.size(); ++i) {
      threads.threads.push_back({workers.size() == 4 ? kRoles[i] : "worker", workers[i]});
    }
    for (int tid : messaging) threads.threads.push_back({"zmq I/O", tid});
  }
  auto measure = [&](double rate, int64_t count, bool big, std::vector<Figures>* base, std::vector<Figures>* client,
                     Figures* baseOne, Figures* clientOne) {
    std::fprintf(stderr, "%s frames/s%s\n", RateName(rate).c_str(), big ? ", big events" : "");
    std::pair<Figures, Figures> f = MeasureBoth(publisher, bare, recorder, threads, rate, count, big);
    if (base != nullptr) base->push_back(std::move(f.first));
    if (client != nullptr) client->push_back(std::move(f.second));
    if (baseOne != nullptr) *baseOne = std::move(f.first);
    if (clientOne != nullptr) *clientOne = std::move(f.second);
  };
  for (double rate : latencyRates) measure(rate, latencyCount(rate), false, &baseLatency, &clientLatency, nullptr, nullptr);
  for (double rate : flowRates) measure(rate, flowCount(rate), false, &baseFlow, &clientFlow, nullptr, nullptr);
  measure(0, bigCount, true, nullptr, nullptr, &baseBig, &clientBig);
  // Every client figure above is known; on to detaching.
  bool rolesChecked = false;
  for (const auto& t : threads.threads) rolesChecked = rolesChecked || (t.first == "dispatcher" && t.second == recorder.DispatcherTid());

  // Detaching.
  const int repeats = options.smoke ? 1 : 5;
  std::vector<Detach> detach(5);
  detach[0].label = "frames flowing (1000/s)";
  detach[1].label = "service silent (no events)";
  detach[2].label = "a keep-alive's reply held back";
  // A new controller whose frames flow.
  auto attach = [&]() {
    const int64_t seen = recorder.Log().LastId();
    controller.reset(new Vorn::Controller(recorder));
    publisher.Ask("warm");
    const bool ok = WaitUntil([&]() { return recorder.Log().LastId() > seen; }, std::chrono::seconds(20));
    publisher.Ask("stop");
    return ok;
  };
  auto timedDestroy = [&]() {
    const int64_t start = NowMicros();
    controller.reset();
    return static_cast<double>(NowMicros() - start) / 1000.0;
  };
  for (int i = 0; i < repeats; ++i) {
    if (!controller && !attach()) return Fail("no frames after attaching");
    const int64_t seen = recorder.Log().LastId();
    publisher.Ask("run 1000 3000 normal");
    WaitUntil([&]() { return recorder.Log().LastId() > seen + 100; }, std::chrono::seconds(20));
    detach[0].detachMs.push_back(timedDestroy());
    publisher.Ask("wait", 60000);

    if (!attach()) return Fail("no frames after attaching");
    detach[1].detachMs.push_back(timedDestroy());

    if (!attach()) return Fail("no frames after attaching");
    const std::vector<std::string> n = publisher.Ask("keepalives");
    const int64_t keepAlives = n.size() == 2 ? ToInt(n[1]) : 0;
    publisher.Ask("stall-keepalive");
    publisher.Ask("run 1000 1500 normal");
    const bool held = publisher.Ask("wait-keepalive " + std::to_string(keepAlives + 1), 30000) ==
                      std::vector<std::string>{"ok"};
    if (held) detach[2].detachMs.push_back(timedDestroy());
    controller.reset();
    publisher.Ask("wait", 60000);
  }
  // Detach and exit, a process of its own.
  detach[3].label = "frames flowing (1000/s), process";
  detach[4].label = "a keep-alive's reply held back, process";
  for (int i = 0; i < repeats; ++i) {
    for (int held = 0; held < 2; ++held) {
      int64_t keepAlives = 0;
      if (held) {
        const std::vector<std::string> n = publisher.Ask("keepalives");
        keepAlives = n.size() == 2 ? ToInt(n[1]) : 0;
        publisher.Ask("stall-keepalive");
      }
      publisher.Ask("run 1000 4000 normal");
      Child probe;
      if (!probe.Spawn({"--exit-probe"})) return Fail("cannot start a probe");
      std::string ready;
      if (!probe.fromChild->Read(ready, 30000) || ready != "ready") {
        probe.Wait();
        publisher.Ask("wait", 60000);
        continue;
      }
      bool ok = true;
      if (held) {
        ok = publisher.Ask("wait-keepalive " + std::to_string(keepAlives + 1), 30000) ==
             std::vector<std::string>{"ok"};
      }
      const int64_t start = NowMicros();
      WriteLine(probe.toChild, "exit");
      std::string detached;
      probe.fromChild->Read(detached, 30000);
      probe.Wait();
      const double exitMs = static_cast<double>(NowMicros() - start) / 1000.0;
      const std::vector<std::string> d = Words(detached);
      if (ok && d.size() == 2) {
        detach[3 + held].detachMs.push_back(static_cast<double>(ToInt(d[1])) / 1000.0);
        detach[3 + held].exitMs.push_back(exitMs);
      }
      publisher.Ask("wait", 60000);
    }
  }
  WriteLine(publisher.toChild, "quit");
  publisher.Wait();

  std::printf("Frames across processes: the stand-in service publishing, this process receiving%s.\n",
              options.smoke ? " (smoke run: too few frames for figures)" : "");
  if (!rolesChecked) std::printf("(the client's worker threads were not told apart by their order: figures per thread "
                                 "are labelled by guess)\n");
  PrintLatencies(baseLatency, clientLatency, eventBytes);
  std::vector<Figures> allBase = baseLatency;
  allBase.insert(allBase.end(), baseFlow.begin(), baseFlow.end());
  std::vector<Figures> allClient = clientLatency;
  allClient.insert(allClient.end(), clientFlow.begin(), clientFlow.end());
  PrintFlow(allBase, allClient);
  PrintCosts(baseAlone, allBase, allClient);
  PrintHeartbeat(allClient);
  PrintBig(baseBig, clientBig, bigBytes);
  PrintDetach(detach);
  bool ok = true;
  for (const auto* runs : {&allBase, &allClient}) {
    for (const Figures& f : *runs) ok = ok && f.ok && !f.samples.empty();
  }
  if (!ok) return Fail("a run received nothing");
  return 0;
}
