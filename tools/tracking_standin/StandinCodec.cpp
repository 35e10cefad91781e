#include "tools/tracking_standin/StandinCodec.h"

#include <algorithm>

#include <openssl/crypto.h>
#include <zmq.h>

#include "client/link/DataUtil.h"
#include "client/link/LinkTypes.h"

namespace Vorn {
namespace Tools {

StandinCodec::StandinCodec(const LinkKeySettings& keys) : m_iv(keys.iv) {
  DataUtil::MakeKeySchedule(keys.seed, m_key);
}

StandinCodec::~StandinCodec() {
  // OPENSSL_cleanse overwrites the key schedule and IV in a way the compiler is not allowed to
  // optimise away.
  OPENSSL_cleanse(&m_key, sizeof m_key);
  OPENSSL_cleanse(m_iv.data(), m_iv.size());
}

std::vector<std::string> StandinCodec::Split(const std::string& bytes) const {
  std::vector<std::string> parts;
  const size_t partSize = kLinkPartSize;
  size_t offset = 0;
  // A do-while, so that empty input still yields one empty part. With 131072-byte parts, 300000
  // bytes give parts of 131072, 131072 and 37856 bytes.
  do {
    size_t size = std::min(partSize, bytes.size() - offset);
    parts.push_back(bytes.substr(offset, size));
    Encipher(parts.back());
    offset += size;
  } while (offset < bytes.size());
  return parts;
}

void StandinCodec::Encipher(std::string& part) const {
  // An empty part is sent as it is, without calling the cipher.
  if (part.empty()) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(&part[0]);
  // Each part starts again from the stored IV, because a const method leaves m_iv unchanged.
  DataUtil::CipherWithIv(p, p, static_cast<int32_t>(part.size()), m_key, m_iv, true);
}

void StandinCodec::Decipher(std::string& part) const {
  if (part.empty()) return;
  uint8_t* p = reinterpret_cast<uint8_t*>(&part[0]);
  DataUtil::CipherWithIv(p, p, static_cast<int32_t>(part.size()), m_key, m_iv, false);
}

bool ReceiveRawMessage(void* socket, std::vector<RawPart>& parts, int flags, std::size_t maxBytes, bool& overflow) {
  parts.clear();
  overflow = false;
  std::size_t total = 0;
  bool more = true;
  while (more) {
    zmq_msg_t msg;
    zmq_msg_init(&msg);
    // Only the first part uses the caller's flags. The rest of a message arrives together with its
    // first part, so plain receives of the remaining parts do not wait.
    if (zmq_msg_recv(&msg, socket, parts.empty() ? flags : 0) < 0) {
      zmq_msg_close(&msg);
      // A failure after the first part keeps the parts already received and reports success.
      return !parts.empty();
    }
    more = zmq_msg_more(&msg) != 0;
    std::size_t size = zmq_msg_size(&msg);
    total += size;
    // total only grows, so once it passes maxBytes every later part is dropped too. With a
    // 4096-byte limit, parts of 3000, 2000 and 10 bytes keep only the first.
    if (total > maxBytes) {
      overflow = true;
    } else {
      parts.push_back({std::string(static_cast<const char*>(zmq_msg_data(&msg)), size), more});
    }
    zmq_msg_close(&msg);
  }
  return true;
}

bool SendRawMessage(void* socket, const std::vector<std::string>& parts, bool moreAfterLast) {
  for (size_t i = 0; i < parts.size(); ++i) {
    // An empty list sends nothing and returns true.
    bool more = i + 1 < parts.size() || moreAfterLast;
    int flags = ZMQ_DONTWAIT | (more ? ZMQ_SNDMORE : 0);
    if (zmq_send(socket, parts[i].data(), parts[i].size(), flags) < 0) return false;
  }
  return true;
}

}  // namespace Tools
}  // namespace Vorn
