// Writes the seed corpus of the envelope fuzzer: one file per envelope, each a
// complete message as the service or the client would send it.
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "DataStructures/MessageConverters.h"
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

namespace wire = ::Vorn::Message;
using Vorn::Tools::FrameEvent;
using Vorn::Tools::FrameMessageBuilder;
using Vorn::Tools::Scenario;
using Vorn::Tools::Xyz;

namespace {

// Every request but Authenticate carries a session id; the id 7 used by the other request seeds is
// the one the authenticate-reply seed hands out.
wire::Message Request(wire::Request::RequestType type, uint32_t session) {
  wire::Message m;
  m.set_type(wire::Message::Request);
  m.mutable_request()->set_type(type);
  if (type != wire::Request::Authenticate) m.mutable_request()->set_sessionid(session);
  return m;
}

// Every reply seed here passes status 0.
wire::Message Reply(wire::Response::ResponseType type, int32_t status) {
  wire::Message m;
  m.set_type(wire::Message::Response);
  m.mutable_response()->set_type(type);
  m.mutable_response()->set_status(status);
  return m;
}

// Covers one entry of each value shape: a nine-double list under the key screen_calibration0,
// which is the key and the length the locator reads back for screen 0, then a float, a string, and
// a last entry that sets both a bool and an unsigned value on one value.
void AddSettings(wire::ConfigSettings* settings) {
  wire::KeyValue* a = settings->add_settings();
  a->set_key("screen_calibration0");
  for (double d : {-200.0, 50.0, -200.0, 400.0, 0.0, 0.0, 0.0, 250.0, 0.0})
    a->mutable_value()->add_listvalue()->set_doublevalue(d);
  wire::KeyValue* b = settings->add_settings();
  b->set_key("Gesture.Circle.MinRadius");
  b->mutable_value()->set_floatvalue(5.0f);
  wire::KeyValue* c = settings->add_settings();
  c->set_key("name");
  c->mutable_value()->set_stringvalue("text");
  wire::KeyValue* d = settings->add_settings();
  d->set_key("flags");
  d->mutable_value()->set_boolvalue(true);
  d->mutable_value()->set_uintvalue(7);
}

// The device goes through DeviceToMessage, so the seed holds exactly what the converter writes for
// a record; only the handle and the kind differ between seeds.
void AddDevice(wire::DeviceList* list, int64_t id, wire::Device::DeviceKind kind) {
  Vorn::DeviceRecord record;
  record.handle = id;
  record.text = "device";
  record.viewAngleX = 2.0f;
  record.viewAngleZ = 2.0f;
  record.range = 500.0f;
  record.kind = kind;
  Vorn::DeviceToMessage(record, list->add_devices());
}

}  // namespace

// Takes one argument, the output folder, which must already exist because the file stream does not
// create folders. Exits with 2 on wrong usage, 1 when a file cannot be written, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: wire_corpus_seeds <dir>\n";
    return 2;
  }
  // Each name becomes a file name, so names must stay distinct, or a later seed overwrites an
  // earlier one.
  std::vector<std::pair<std::string, wire::Message>> seeds;

  seeds.emplace_back("device-list-request", Request(wire::Request::GetDeviceList, 7));
  {
    // Session 0 is passed only to fill the parameter; Request leaves the session id unset for
    // Authenticate.
    wire::Message m = Request(wire::Request::Authenticate, 0);
    wire::AuthenticateRequest* a = m.mutable_request()->mutable_authenticate();
    a->set_appkey("key");
    a->set_version(5300);
    a->set_pid(1234);
    a->set_title("Screen locator");
    a->set_app("locator");
    seeds.emplace_back("authenticate-request", m);
  }
  {
    wire::Message m = Reply(wire::Response::Authenticate, 0);
    m.mutable_response()->mutable_authenticate()->set_sessionid(7);
    m.mutable_response()->mutable_authenticate()->set_valuea(1);
    m.mutable_response()->mutable_authenticate()->set_eventport(6439);
    seeds.emplace_back("authenticate-reply", m);
  }
  {
    wire::Message m = Request(wire::Request::KeepAlive, 7);
    m.mutable_request()->mutable_ping()->set_number(3);
    m.mutable_request()->mutable_ping()->set_texta("a");
    m.mutable_request()->mutable_ping()->set_textb("b");
    seeds.emplace_back("keep-alive-request", m);
  }
  {
    wire::Message m = Request(wire::Request::SetConfig, 7);
    AddSettings(m.mutable_request()->mutable_configsettings());
    seeds.emplace_back("set-config-request", m);
  }
  {
    wire::Message m = Reply(wire::Response::GetConfig, 0);
    AddSettings(m.mutable_response()->mutable_configsettings());
    seeds.emplace_back("get-config-reply", m);
  }
  {
    wire::Message m = Request(wire::Request::Subscribe, 7);
    m.mutable_request()->mutable_eventrequest()->add_names("Gestures:Circle");
    m.mutable_request()->mutable_eventrequest()->set_subscribe(true);
    seeds.emplace_back("subscribe-request", m);
  }
  {
    wire::Message m = Request(wire::Request::SetPolicyFlags, 7);
    m.mutable_request()->set_policyflags(1);
    seeds.emplace_back("policy-request", m);
  }
  {
    wire::Message m = Reply(wire::Response::GetDeviceList, 0);
    AddDevice(m.mutable_response()->mutable_devicelist(), 1, wire::Device::KindB);
    AddDevice(m.mutable_response()->mutable_devicelist(), 2, wire::Device::KindUnknown);
    seeds.emplace_back("device-list-reply", m);
  }
  {
    wire::Message m;
    m.set_type(wire::Message::Event);
    m.mutable_event()->set_type(wire::Event::Devices);
    AddDevice(m.mutable_event()->mutable_devicelist(), 3, wire::Device::KindC);
    seeds.emplace_back("device-event", m);
  }
  {
    wire::Message m;
    m.set_type(wire::Message::Event);
    m.mutable_event()->set_type(wire::Event::Config);
    AddSettings(m.mutable_event()->mutable_configsettings());
    seeds.emplace_back("config-event", m);
  }
  {
    wire::Message m;
    m.set_type(wire::Message::Event);
    m.mutable_event()->set_type(wire::Event::Log);
    Vorn::LogRecordToMessage(Vorn::LogRecord{1, 2, 3, "log"}, m.mutable_event()->mutable_logmessage());
    seeds.emplace_back("log-event", m);
  }
  // The last three seeds are frame events from the frame builder tool: two from scenarios, and one
  // built step by step with a hand, two image sets, internal data and motion, so the frame readers
  // get non-empty input.
  seeds.emplace_back("frame-event-small", FrameEvent(Scenario(2, 10, 4, 1), 99));
  seeds.emplace_back("frame-event-tools", FrameEvent(Scenario(0, 3, 2, 2)));
  seeds.emplace_back("frame-event-internal",
                     FrameEvent(FrameMessageBuilder(5, 6)
                                    .Hand(1, Xyz{0, 200, 0})
                                    .Images(32, 2)
                                    .SecondImages(16, 1)
                                    .InternalData(2)
                                    .Motion(1, 2, 3, 0.1)
                                    .Build()));

  // Each file holds exactly one serialised envelope and nothing else.
  for (const auto& seed : seeds) {
    const std::string path = std::string(argv[1]) + "/" + seed.first;
    std::ofstream out(path, std::ios::binary);
    out << seed.second.SerializeAsString();
    // The stream is checked only after the write, so a file that failed to open is caught here as
    // well.
    if (!out) {
      std::cerr << "cannot write " << path << "\n";
      return 1;
    }
  }
  return 0;
}
