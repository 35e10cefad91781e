#ifndef TESTS_CLIENT_LINK_SUPPORT_ENVELOPES_H
#define TESTS_CLIENT_LINK_SUPPORT_ENVELOPES_H

#include <cstddef>
#include <stdexcept>
#include <string>

#include "DataStructures/Vorn.pb.h"

namespace linktest {

namespace wire = ::Vorn::Message;

// A log event envelope whose serialised form is exactly `size` bytes (at
// least 32). Its text is `fill` repeated, with the size in front so that
// envelopes of different sizes differ.
inline wire::Message EnvelopeOfSize(size_t size, char fill = 'x') {
  const std::string prefix = std::to_string(size) + ":";
  // The text's length prefixes grow by whole bytes, which leaves some sizes
  // out of reach; a 2-byte field more reaches them.
  for (bool extra : {false, true}) {
    wire::Message message;
    message.set_type(wire::Message::Event);
    wire::Event* event = message.mutable_event();
    event->set_type(wire::Event::Log);
    wire::LogMessage* log = event->mutable_logmessage();
    if (extra) log->set_valueb(1);
    size_t text = size;
    for (int attempt = 0; attempt < 16; ++attempt) {
      log->set_text(prefix + std::string(text > prefix.size() ? text - prefix.size() : 0, fill));
      size_t now = message.ByteSizeLong();
      if (now == size) return message;
      if (now > size) {
        if (text < now - size) break;
        text -= now - size;
      } else {
        text += size - now;
      }
    }
  }
  throw std::runtime_error("no envelope of that size");
}

}  // namespace linktest

#endif  // TESTS_CLIENT_LINK_SUPPORT_ENVELOPES_H
