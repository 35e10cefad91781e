// Parses one envelope from arbitrary bytes. Whatever parses must re-serialise
// to bytes that parse again and serialise to the same bytes (a fixed point),
// and every reader the client runs on received messages must stay within the
// message's own data.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <google/protobuf/stubs/logging.h>

#include "DataStructures/EnvelopeParse.h"
#include "DataStructures/MessageConverters.h"

namespace {

namespace wire = ::Vorn::Message;

// The reason goes to stderr before the abort, so the crash report shows which check failed.
[[noreturn]] void Fail(const char* what) {
  std::fputs(what, stderr);
  std::fputc('\n', stderr);
  std::abort();
}

// What the client's image fill does with a received image, with the size check
// first: never copy more than the data holds.
void FillImage(const wire::Image& image, std::vector<unsigned char>& pixels) {
  std::size_t size = 0;
  // When the size check refuses, the vector keeps whatever an earlier image left; the memcpy is
  // skipped for size 0 because an empty vector's data pointer may be null.
  if (!Vorn::CheckedImageSize(image, &size)) return;
  pixels.resize(size);
  if (size > 0) std::memcpy(pixels.data(), image.data().data(), size);
}

// Runs every from-message converter over every repeated field of the frame and throws the results
// away; only reading within the message's data is being checked. A submessage the frame lacks
// reads as its default instance.
void ReadFrame(const wire::Frame& frame) {
  Vorn::Vector3 v;
  for (const wire::Hand& h : frame.hands()) {
    Vorn::Vector3FromMessage(h.movement().position(), v);
    Vorn::Vector3FromMessage(h.vectora(), v);
    Vorn::HandRecord hand;
    Vorn::HandFromMessage(h, hand);
  }
  for (const wire::Pointable& p : frame.pointables()) {
    Vorn::Vector3FromMessage(p.movement().direction(), v);
    Vorn::PointableRecord pointable;
    Vorn::PointableFromMessage(p, pointable);
  }
  for (const wire::Gesture& g : frame.gestures()) {
    Vorn::Vector3FromMessage(g.vectorc(), v);
  }
  Vorn::Vector3d d;
  Vorn::Vector3dFromMessage(frame.profilingstatistics(), d);
  for (const wire::Benchmark& b : frame.benchmarks()) {
    Vorn::BenchmarkRecord r;
    Vorn::BenchmarkFromMessage(b, r);
  }
  for (const wire::PointInfo& m : frame.pointinfos()) {
    Vorn::PointInfoRecord r;
    Vorn::PointInfoFromMessage(m, r);
  }
  for (const wire::DetectedBone& m : frame.detectedbones()) {
    Vorn::DetectedBoneRecord r;
    Vorn::DetectedBoneFromMessage(m, r);
  }
  for (const wire::Sphere& m : frame.spheres()) {
    Vorn::SphereRecord r;
    Vorn::SphereFromMessage(m, r);
  }
  for (const wire::BlobPoint& m : frame.blobpoints()) {
    Vorn::BlobPointRecord r;
    Vorn::BlobPointFromMessage(m, r);
  }
  for (const wire::BlobInfo& m : frame.blobinfos()) {
    Vorn::BlobInfoRecord r;
    Vorn::BlobInfoFromMessage(m, r);
  }
  std::vector<unsigned char> pixels;
  for (const wire::Image& image : frame.images()) FillImage(image, pixels);
  for (const wire::Image& image : frame.secondimages()) FillImage(image, pixels);
}

// One record is reused for every device. Converting each device to a record and back must yield a
// device that has all its required fields, whatever the parsed device held.
void ReadDevices(const wire::DeviceList& list) {
  Vorn::DeviceRecord record;
  for (const wire::Device& device : list.devices()) {
    Vorn::DeviceFromMessage(device, record);
    wire::Device written;
    Vorn::DeviceToMessage(record, &written);
    if (!written.IsInitialized()) Fail("a device record wrote an incomplete device");
  }
}

// Entries may be dropped on the way back but never made up, so the reread map can only be as large
// as the first, or smaller.
void ReadSettings(const wire::ConfigSettings& settings) {
  ValueMap map;
  Vorn::SettingsFromMessage(settings, &map);
  // What was read can be sent again: every entry but empty lists travels.
  wire::ConfigSettings written;
  Vorn::SettingsToMessage(map, &written);
  if (!written.IsInitialized()) Fail("settings were written incomplete");
  ValueMap reread;
  Vorn::SettingsFromMessage(written, &reread);
  if (reread.size() > map.size()) Fail("settings grew on the way back");
}

}  // namespace

// The handler is removed once per process, so protobuf's log output does not flood the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    google::protobuf::SetLogHandler(nullptr);
    return true;
  }();
  (void)quiet;

  wire::Message envelope;
  // Bytes that do not parse are not interesting and end the input here.
  if (!wire::ParseEnvelope(data, size, envelope)) return 0;

  // The fixed point is measured from the first re-serialisation and not from the raw input, since
  // parsed bytes need not be in canonical form.
  const std::string first = envelope.SerializeAsString();
  wire::Message again;
  if (!again.ParseFromString(first)) Fail("re-serialised envelope does not parse");
  if (again.SerializeAsString() != first) Fail("serialise-parse-serialise is not a fixed point");

  // Event, response and request are each checked on their own, because one envelope may carry more
  // than one of them.
  if (envelope.has_event()) {
    const wire::Event& event = envelope.event();
    if (event.has_frame()) ReadFrame(event.frame());
    if (event.has_devicelist()) ReadDevices(event.devicelist());
    if (event.has_configsettings()) ReadSettings(event.configsettings());
    Vorn::LogRecord log;
    // Runs even without a log message, so the converter also sees the default instance.
    Vorn::LogRecordFromMessage(event.logmessage(), log);
  }
  if (envelope.has_response()) {
    const wire::Response& response = envelope.response();
    if (response.has_devicelist()) ReadDevices(response.devicelist());
    if (response.has_configsettings()) ReadSettings(response.configsettings());
  }
  if (envelope.has_request()) {
    const wire::Request& request = envelope.request();
    if (request.has_configsettings()) ReadSettings(request.configsettings());
    // Authentication parameters survive the way through a map unchanged.
    const wire::AuthenticateRequest& auth = request.authenticate();
    // All five fields must match in both presence and value, so a field that was unset must not
    // come back set to its default.
    ValueMap params;
    Vorn::AuthParamsFromMessage(auth, &params);
    wire::AuthenticateRequest written;
    Vorn::AuthParamsToMessage(params, &written);
    if (written.has_appkey() != auth.has_appkey() || written.appkey() != auth.appkey() ||
        written.has_version() != auth.has_version() || written.version() != auth.version() ||
        written.has_pid() != auth.has_pid() || written.pid() != auth.pid() ||
        written.has_title() != auth.has_title() || written.title() != auth.title() ||
        written.has_app() != auth.has_app() || written.app() != auth.app())
      Fail("authentication parameters changed on the way through a map");
  }
  // Merging a parsed message into a fresh one and back must agree as well.
  wire::Message merged;
  // A fresh message merged from the parsed one must serialise to the same bytes as the first pass.
  merged.MergeFrom(envelope);
  if (merged.SerializeAsString() != first) Fail("a merged copy serialises differently");
  return 0;
}
