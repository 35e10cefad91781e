#ifndef TESTS_CLIENT_LINK_SUPPORT_MEMORYPARTIO_H
#define TESTS_CLIENT_LINK_SUPPORT_MEMORYPARTIO_H

// An in-memory stand-in for a link socket, for tests, fuzzers and benchmarks
// of the link streams. It behaves as LinkManager does on one slot: results,
// the more flag after failed receives, parts longer than the buffer, empty
// parts, and (with a key schedule) enciphering on send and deciphering on
// receive.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "client/link/DataUtil.h"
#include "client/link/LinkPartIO.h"
#include "client/link/LinkTypes.h"

namespace linktest {

struct Part {
  std::string bytes;
  bool more = false;
};

class MemoryPartIO : public LinkPartIO {
 public:
  std::deque<Part> incoming;  // parts waiting to be received, front first
  std::vector<Part> sent;     // parts sent, as they went out (enciphered when keyed)
  const BF_KEY* key = nullptr;
  LinkSocketType type = LinkSocketPair;
  bool closed = false;
  int sendsBeforeFailure = -1;  // >= 0: that many sends succeed, then every send fails
  int receiveCalls = 0;
  int blockingReceivesOnEmpty = 0;  // a real socket would have waited here

  int32_t Send(void* data, int32_t length, bool more) override {
    if (closed || !data || length < 1) return 0;
    if (sendsBeforeFailure == 0) return -1;
    if (sendsBeforeFailure > 0) --sendsBeforeFailure;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    if (key) DataUtil::CipherInPlace(bytes, bytes, length, *key, true);
    sent.push_back({std::string(reinterpret_cast<char*>(bytes), static_cast<size_t>(length)), more});
    return length;
  }

  int32_t Receive(void* buffer, int32_t capacity, bool blocking, bool& more) override {
    ++receiveCalls;
    if (closed || !buffer || capacity < 1) return 0;
    for (;;) {
      if (incoming.empty()) {
        // Nothing queued: a blocking receive on a real socket would wait for
        // the next part or the close; the script ends as a close.
        if (blocking) ++blockingReceivesOnEmpty;
        more = m_lastMore;
        return -1;
      }
      Part part = std::move(incoming.front());
      incoming.pop_front();
      bool inMessage = m_lastMore;
      m_lastMore = part.more;
      more = part.more;
      int32_t size = static_cast<int32_t>(part.bytes.size());
      if (size == 0) {
        if (blocking && !inMessage && !part.more) continue;  // a lone empty message is passed over
        return 0;
      }
      if (size > capacity) return size;
      std::memcpy(buffer, part.bytes.data(), static_cast<size_t>(size));
      uint8_t* bytes = static_cast<uint8_t*>(buffer);
      if (key) DataUtil::CipherInPlace(bytes, bytes, size, *key, false);
      return size;
    }
  }

  bool GetSocketType(LinkSocketType& out) override {
    if (closed) return false;
    out = type;
    return true;
  }

  // Queues `bytes` as one message split as the link splits it, enciphered
  // when keyed (so a receive deciphers it back).
  void QueueMessage(const std::string& bytes) {
    size_t offset = 0;
    do {
      size_t size = std::min<size_t>(kLinkPartSize, bytes.size() - offset);
      Part part{bytes.substr(offset, size), offset + size < bytes.size()};
      if (key) {
        uint8_t* p = reinterpret_cast<uint8_t*>(&part.bytes[0]);
        DataUtil::CipherInPlace(p, p, static_cast<int32_t>(size), *key, true);
      }
      incoming.push_back(std::move(part));
      offset += size;
    } while (offset < bytes.size());
  }

  void QueueRaw(std::string bytes, bool more) { incoming.push_back({std::move(bytes), more}); }

  // The more flag of the last part received.
  bool LastMore() const { return m_lastMore; }

  // The sent parts joined (deciphered when keyed).
  std::string SentBytes() const {
    std::string all;
    for (const Part& part : sent) {
      std::string bytes = part.bytes;
      if (key && !bytes.empty()) {
        uint8_t* p = reinterpret_cast<uint8_t*>(&bytes[0]);
        DataUtil::CipherInPlace(p, p, static_cast<int32_t>(bytes.size()), *key, false);
      }
      all += bytes;
    }
    return all;
  }

 private:
  bool m_lastMore = false;
};

}  // namespace linktest

#endif  // TESTS_CLIENT_LINK_SUPPORT_MEMORYPARTIO_H
