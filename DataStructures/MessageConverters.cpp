/*
 * Converts in both directions between the generated Vorn.Message wire classes and the client's
 * vectors, records, dynamic values and settings maps, and checks an image's declared pixel size
 * against its data. The small helpers ToFloat, Widen and Narrow hold the float rounding that the
 * record converters share, and composite records are built by calling the smaller converters, as a
 * hand calls the sphere pair. ValueTypeCode decides which one field ValueToMessage writes and
 * which settings SettingsToMessage skips. ValueFromMessage walks list elements recursively.
 * Nothing keeps state between calls, so the converters may be called in any order.
 */
#include "DataStructures/MessageConverters.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include <google/protobuf/stubs/common.h>

// The classes are generated from the schema for this runtime series; the
// runtime's log handler, FatalException and CHECK macros that the self-merge
// guard relies on are gone or changed after it.
static_assert(GOOGLE_PROTOBUF_VERSION >= 3021000 && GOOGLE_PROTOBUF_VERSION < 3022000,
              "the wire classes need the protobuf 3.21 lite runtime");

namespace Vorn {
namespace {

namespace wire = ::Vorn::Message;

// Rounds to the nearest float; magnitudes beyond the float range become
// infinities, as IEEE conversion does.
inline float ToFloat(double value) { return static_cast<float>(value); }

// Reads the three float components of a wire Vector as a Vector3d, ignoring w; used by every
// record reader whose vectors travel as nested Vector messages.
inline Vector3d Widen(const wire::Vector& message) {
  return Vector3d(message.x(), message.y(), message.z());
}

// The conversions that the authentication parameters go through; they are
// the value library's own, so the two can never disagree.
inline std::string ValueToText(const ::Value& value) { return ValueToString(value); }
// Called for "version" and "pid" only, so both reach the wire as 32-bit unsigned integers whatever
// type the map held.
inline uint32_t ValueToInteger(const ::Value& value) { return ValueToUInt32(value); }

// The counterpart of Widen: each component goes through ToFloat, so a value such as 0.1 comes back
// from Widen as the nearest float, not as 0.1 exactly; w is left as the message held it.
inline void Narrow(const Vector3d& value, wire::Vector* message) {
  message->set_x(ToFloat(value.x));
  message->set_y(ToFloat(value.y));
  message->set_z(ToFloat(value.z));
}

}  // namespace

// ---- vectors ---------------------------------------------------------------

void Vector3FromMessage(const Message::Vector& message, Vector3& out) {
  out = Vector3(message.x(), message.y(), message.z());
}

// Same mapping as Widen; a round trip through Vector3dToMessage loses the precision beyond float.
void Vector3dFromMessage(const Message::Vector& message, Vector3d& out) { out = Widen(message); }

void Vector3dFromMessage(const Message::VectorD& message, Vector3d& out) {
  out = Vector3d(message.x(), message.y(), message.z());
}

// The statistics' three values stand in for x, y and z, in that order.
void Vector3dFromMessage(const Message::ProfilingStatistics& message, Vector3d& out) {
  out = Vector3d(message.valuea(), message.valueb(), message.valuec());
}

void Vector3dToMessage(const Vector3d& value, Message::Vector* message) { Narrow(value, message); }

// No ToFloat here: the components are passed as they are, so the VectorD pair is the one that
// keeps a Vector3d whole.
void Vector3dToMessage(const Vector3d& value, Message::VectorD* message) {
  message->set_x(value.x);
  message->set_y(value.y);
  message->set_z(value.z);
}

void Vector3dToMessage(const Vector3d& value, Message::ProfilingStatistics* message) {
  message->set_valuea(ToFloat(value.x));
  message->set_valueb(ToFloat(value.y));
  message->set_valuec(ToFloat(value.z));
}

// Reads x and y only; z and w of the message are ignored.
void Vector2dFromMessage(const Message::Vector& message, Pair2d& out) {
  out = Pair2d(message.x(), message.y());
}

void Vector2dFromMessage(const Message::Point2D& message, Pair2d& out) {
  out = Pair2d(message.x(), message.y());
}

// Sets x and y only; z and w keep whatever the message held before.
void Vector2dToMessage(const Pair2d& value, Message::Vector* message) {
  message->set_x(ToFloat(value.first));
  message->set_y(ToFloat(value.second));
}

void Vector2dToMessage(const Pair2d& value, Message::Point2D* message) {
  message->set_x(ToFloat(value.first));
  message->set_y(ToFloat(value.second));
}

void Vector4dFromMessage(const Message::Vector& message, Quad4d& out) {
  // Unlike the three-component readers, this reads w as well.
  out = Quad4d{message.x(), message.y(), message.z(), message.w()};
}

void Vector4dToMessage(const Quad4d& value, Message::Vector* message) {
  message->set_x(ToFloat(value[0]));
  message->set_y(ToFloat(value[1]));
  message->set_z(ToFloat(value[2]));
  message->set_w(ToFloat(value[3]));
}

// ---- frame-internal records ------------------------------------------------

void BenchmarkFromMessage(const Message::Benchmark& message, BenchmarkRecord& out) {
  const std::string& bytes = message.data();
  // Copies the shorter of the two lengths: a 100-byte field copies 100 bytes and leaves the rest
  // of the record as it was, while a field longer than the record has its extra bytes ignored.
  const std::size_t n = std::min(bytes.size(), sizeof(BenchmarkRecord));
  // An empty field copies nothing and leaves the whole record unchanged.
  if (n > 0) std::memcpy(static_cast<void*>(&out), bytes.data(), n);
}

void BenchmarkToMessage(const BenchmarkRecord& record, Message::Benchmark* message) {
  // Writes the record's object representation, sizeof(BenchmarkRecord) bytes in this machine's
  // layout; the reader copies those same bytes back.
  message->set_data(reinterpret_cast<const char*>(&record), sizeof(BenchmarkRecord));
}

void PointInfoFromMessage(const Message::PointInfo& message, PointInfoRecord& out) {
  // The point's coordinates are fields of PointInfo itself, not a nested Vector, so Widen does not
  // apply.
  out.point = Vector3d(message.x(), message.y(), message.z());
  out.valueA = message.valuea();
  out.valueB = message.valueb();
}

void PointInfoToMessage(const PointInfoRecord& record, Message::PointInfo* message) {
  // Set without ToFloat, unlike the records whose points go through Narrow.
  message->set_x(record.point.x);
  message->set_y(record.point.y);
  message->set_z(record.point.z);
  message->set_valuea(record.valueA);
  message->set_valueb(record.valueB);
}

void DetectedBoneFromMessage(const Message::DetectedBone& message, DetectedBoneRecord& out) {
  out.pointA = Widen(message.pointa());
  out.pointB = Widen(message.pointb());
  out.measureA = message.measurea();
  out.measureB = message.measureb();
  out.valueA = message.valuea();
  out.valueB = message.valueb();
  out.valueC = message.valuec();
}

void DetectedBoneToMessage(const DetectedBoneRecord& record, Message::DetectedBone* message) {
  Narrow(record.pointA, message->mutable_pointa());
  Narrow(record.pointB, message->mutable_pointb());
  // The two measures travel as floats and are rounded here; the three values are copied unchanged.
  message->set_measurea(ToFloat(record.measureA));
  message->set_measureb(ToFloat(record.measureB));
  message->set_valuea(record.valueA);
  message->set_valueb(record.valueB);
  message->set_valuec(record.valueC);
}

void SphereFromMessage(const Message::Sphere& message, SphereRecord& out) {
  out.centre = Widen(message.centre());
  out.radius = message.radius();
  out.value = message.value();
}

void SphereToMessage(const SphereRecord& record, Message::Sphere* message) {
  Narrow(record.centre, message->mutable_centre());
  message->set_radius(ToFloat(record.radius));
  message->set_value(record.value);
}

void BlobPointFromMessage(const Message::BlobPoint& message, BlobPointRecord& out) {
  out.point = Widen(message.point());
  out.value = message.value();
}

void BlobPointToMessage(const BlobPointRecord& record, Message::BlobPoint* message) {
  Narrow(record.point, message->mutable_point());
  message->set_value(record.value);
}

void BlobInfoFromMessage(const Message::BlobInfo& message, BlobInfoRecord& out) {
  out.vectorA = Widen(message.vectora());
  out.vectorB = Widen(message.vectorb());
  out.vectorC = Widen(message.vectorc());
  out.vectorD = Widen(message.vectord());
  out.value = message.value();
}

void BlobInfoToMessage(const BlobInfoRecord& record, Message::BlobInfo* message) {
  Narrow(record.vectorA, message->mutable_vectora());
  Narrow(record.vectorB, message->mutable_vectorb());
  Narrow(record.vectorC, message->mutable_vectorc());
  Narrow(record.vectorD, message->mutable_vectord());
  message->set_value(record.value);
}

// ---- devices and log records -----------------------------------------------

void DeviceFromMessage(const Message::Device& message, DeviceRecord& out) {
  // Handle, text and kind are read before the kind check, so a device of unknown kind still
  // updates these three.
  out.handle = message.id();
  out.text = message.text();
  out.kind = message.kind();
  // A device of unknown kind is an update of identity only.
  if (out.kind == wire::Device::KindUnknown) return;
  out.viewAngleZ = message.viewanglez();
  out.viewAngleX = message.viewanglex();
  out.range = message.range();
  out.centre = Widen(message.centre());
  out.vectorB = Widen(message.vectorb());
  out.vectorC = Widen(message.vectorc());
  out.flagA = message.flaga();
  out.flagB = message.flagb();
  out.flagC = message.flagc();
}

void DeviceToMessage(const DeviceRecord& record, Message::Device* message) {
  message->set_id(record.handle);
  message->set_text(record.text);
  // Handle and text have already been written; the return leaves every later field as the message
  // held it.
  if (record.kind == wire::Device::KindUnknown) {
    message->set_kind(wire::Device::KindUnknown);
    return;
  }
  // Checks the record's kind against the generated enum before the cast, so a kind the enum lacks
  // never reaches set_kind; it is sent as KindB.
  message->set_kind(wire::Device::DeviceKind_IsValid(record.kind)
                        ? static_cast<wire::Device::DeviceKind>(record.kind)
                        : wire::Device::KindB);
  message->set_viewanglex(record.viewAngleX);
  message->set_viewanglez(record.viewAngleZ);
  message->set_range(record.range);
  Narrow(record.centre, message->mutable_centre());
  Narrow(record.vectorB, message->mutable_vectorb());
  Narrow(record.vectorC, message->mutable_vectorc());
  message->set_flaga(record.flagA);
  message->set_flagb(record.flagB);
  message->set_flagc(record.flagC);
}

void LogRecordFromMessage(const Message::LogMessage& message, LogRecord& out) {
  out.valueA = message.valuea();
  out.valueB = message.valueb();
  out.valueC = message.valuec();
  out.text = message.text();
}

void LogRecordToMessage(const LogRecord& record, Message::LogMessage* message) {
  message->set_valuea(record.valueA);
  message->set_valueb(record.valueB);
  message->set_valuec(record.valueC);
  message->set_text(record.text);
}

// ---- pointables, hands, bases ----------------------------------------------

void PointableFromMessage(const Message::Pointable& message, PointableRecord& out) {
  const wire::Movement& movement = message.movement();
  out.position = Widen(movement.position());
  out.direction = Widen(movement.direction());
  out.velocity = Widen(movement.velocity());
  out.id = message.id();
  out.handId = message.handid();
  out.measureA = message.measurea();
  out.measureB = message.measureb();
  // An absent kind reads as not a tool, the same as a present finger kind.
  out.tool = message.has_kind() && message.kind() == wire::Pointable::ToolKind;
  out.measureC = message.measurec();
  out.stateCode = message.statecode();
  out.secondPosition = Widen(message.secondposition());
}

void PointableToMessage(const PointableRecord& record, Message::Pointable* message) {
  wire::Movement* movement = message->mutable_movement();
  Narrow(record.position, movement->mutable_position());
  Narrow(record.direction, movement->mutable_direction());
  Narrow(record.velocity, movement->mutable_velocity());
  message->set_id(record.id);
  message->set_handid(record.handId);
  message->set_measurea(ToFloat(record.measureA));
  message->set_measureb(ToFloat(record.measureB));
  // The kind is always set, so a written pointable always carries it and the tool flag survives a
  // round trip.
  message->set_kind(record.tool ? wire::Pointable::ToolKind : wire::Pointable::FingerKind);
  message->set_measurec(ToFloat(record.measureC));
  // Checked against the generated enum first, so no value outside it is cast; any such state code
  // is sent as StateCode0.
  message->set_statecode(wire::Pointable::PointableState_IsValid(record.stateCode)
                             ? static_cast<wire::Pointable::PointableState>(record.stateCode)
                             : wire::Pointable::StateCode0);
  Narrow(record.secondPosition, message->mutable_secondposition());
}

void HandFromMessage(const Message::Hand& message, HandRecord& out) {
  const wire::Movement& movement = message.movement();
  out.position = Widen(movement.position());
  out.direction = Widen(movement.direction());
  out.velocity = Widen(movement.velocity());
  out.vectorA = Widen(message.vectora());
  // Delegates to the sphere reader; an absent sphere reads as the default instance, giving a zero
  // centre and zero radius and value.
  SphereFromMessage(message.sphere(), out.sphere);
  out.id = message.id();
}

void HandToMessage(const HandRecord& record, Message::Hand* message) {
  wire::Movement* movement = message->mutable_movement();
  Narrow(record.position, movement->mutable_position());
  Narrow(record.direction, movement->mutable_direction());
  Narrow(record.velocity, movement->mutable_velocity());
  Narrow(record.vectorA, message->mutable_vectora());
  SphereToMessage(record.sphere, message->mutable_sphere());
  message->set_id(record.id);
}

void Basis3DFromMessage(const Message::Basis3D& message, Basis3DRecord& out) {
  // The wire carries no flags, so both are cleared on every read rather than left from an earlier
  // one.
  out.flagA = false;
  out.flagB = false;
  out.vectorA = Widen(message.vectora());
  out.vectorB = Widen(message.vectorb());
  // The record's fourth vector travels in the wire field named vectorc.
  out.vectorD = Widen(message.vectorc());
  out.measure = message.measurea();
  out.value = message.valuea();
}

void Basis3DToMessage(const Basis3DRecord& record, Message::Basis3D* message) {
  Narrow(record.vectorA, message->mutable_vectora());
  Narrow(record.vectorB, message->mutable_vectorb());
  Narrow(record.vectorD, message->mutable_vectorc());
  message->set_valuea(record.value);
  message->set_measurea(record.measure);
}

void Basis2DFromMessage(const Message::Basis2D& message, Basis2DRecord& out) {
  // Goes through the 2D reader, so each basis vector keeps x and y only.
  Vector2dFromMessage(message.vectora(), out.pairA);
  Vector2dFromMessage(message.vectorb(), out.pairB);
  Vector2dFromMessage(message.vectorc(), out.pairC);
}

void Basis2DToMessage(const Basis2DRecord& record, Message::Basis2D* message) {
  Vector2dToMessage(record.pairA, message->mutable_vectora());
  Vector2dToMessage(record.pairB, message->mutable_vectorb());
  Vector2dToMessage(record.pairC, message->mutable_vectorc());
}

// ---- values ----------------------------------------------------------------

int ValueTypeCode(const ::Value& value) {
  // The tests run in this order and the first match wins, so a value that matched two tests would
  // take the lower code.
  if (ValueIsBool(value)) return 1;
  if (ValueIsInt32(value)) return 2;
  if (ValueIsUInt32(value)) return 3;
  if (ValueIsInt64(value)) return 4;
  if (ValueIsUInt64(value)) return 5;
  if (ValueIsFloat(value)) return 6;
  if (ValueIsDouble(value)) return 7;
  if (ValueIsLongDouble(value)) return 8;
  if (ValueIsString(value)) return 9;
  // A non-null pointer from Get means the value holds a list.
  if (value.Get<ValueList>() != nullptr) return 10;
  return 0;
}

void ValueToMessage(const ::Value& value, Message::Value* message) {
  if (message == nullptr) return;
  switch (ValueTypeCode(value)) {
    case 1:
      // Only reached when ValueTypeCode found a bool, so the pointer Get returns here is the one
      // that test matched.
      message->set_boolvalue(*value.Get<bool>());
      break;
    case 2:
      message->set_intvalue(*value.Get<int32_t>());
      break;
    case 3:
      message->set_uintvalue(*value.Get<uint32_t>());
      break;
    case 4:
      message->set_longvalue(*value.Get<int64_t>());
      break;
    case 5:
      message->set_ulongvalue(*value.Get<uint64_t>());
      break;
    case 6:
      message->set_floatvalue(*value.Get<float>());
      break;
    case 7:
      message->set_doublevalue(*value.Get<double>());
      break;
    case 8:
      // A long double is rounded to double and shares doubleValue, so it reads back as a double
      // value.
      message->set_doublevalue(ValueToDouble(value));
      break;
    case 9:
      message->set_stringvalue(*value.Get<std::string>());
      break;
    case 10:
      // Each element is written by a recursive call into a newly added element, so nested lists
      // become nested listValue elements.
      for (const ::Value& element : *value.Get<ValueList>()) {
        ValueToMessage(element, message->add_listvalue());
      }
      break;
    default:
      break;
  }
}

::Value ValueFromMessage(const Message::Value& message) {
  // The order differs from the type codes: int64 is tested before uint32. A message with several
  // fields set keeps only the first in this order.
  if (message.has_boolvalue()) return ::Value(message.boolvalue());
  if (message.has_intvalue()) return ::Value(message.intvalue());
  if (message.has_longvalue()) return ::Value(message.longvalue());
  if (message.has_uintvalue()) return ::Value(message.uintvalue());
  if (message.has_ulongvalue()) return ::Value(message.ulongvalue());
  if (message.has_stringvalue()) return ::Value(message.stringvalue());
  // A float value written as floatValue comes back holding a double, so the held type changes
  // across a round trip.
  if (message.has_floatvalue()) return ::Value(static_cast<double>(message.floatvalue()));
  if (message.has_doublevalue()) return ::Value(message.doublevalue());
  // An empty list was written with no element, so it reads back as the null marker rather than as
  // an empty list.
  if (message.listvalue_size() > 0) {
    ValueList list;
    list.reserve(static_cast<std::size_t>(message.listvalue_size()));
    for (const wire::Value& element : message.listvalue()) {
      ::Value read = ValueFromMessage(element);
      // For example, a list of 1, an object and 2 is written as three elements, the middle one
      // with no field set, and reads back as the two-element list 1, 2.
      if (!ValueIsNull(read)) list.push_back(std::move(read));
    }
    return ::Value(std::move(list));
  }
  return ::Value();
}

void SettingsToMessage(const ValueMap& settings, Message::ConfigSettings* message) {
  if (message == nullptr) return;
  for (const auto& entry : settings) {
    // Skips the entries ValueToMessage would leave empty, so no element without a value field is
    // written for them.
    if (ValueTypeCode(entry.second) == 0) continue;
    wire::KeyValue* pair = message->add_settings();
    pair->set_key(entry.first);
    ValueToMessage(entry.second, pair->mutable_value());
  }
}

void SettingsFromMessage(const Message::ConfigSettings& message, ValueMap* settings) {
  if (settings == nullptr) return;
  for (const wire::KeyValue& pair : message.settings()) {
    // Elements lacking a key or a value are skipped instead of being stored under an empty key or
    // as a null marker.
    if (!pair.has_key() || !pair.has_value()) continue;
    ::Value read = ValueFromMessage(pair.value());
    // An empty-list setting is written as an element whose value has no field set, so it reads as
    // the null marker and is dropped here.
    if (ValueIsNull(read)) continue;
    (*settings)[pair.key()] = std::move(read);
  }
}

void AuthParamsToMessage(const ValueMap& params, Message::AuthenticateRequest* message) {
  if (message == nullptr) return;
  // Gives a pointer into the map for a present key, or nullptr, so each field below is set only
  // when its key is there.
  const auto entry = [&params](const char* key) -> const ::Value* {
    const auto it = params.find(key);
    return it == params.end() ? nullptr : &it->second;
  };
  if (const ::Value* v = entry("app_key")) message->set_appkey(ValueToText(*v));
  if (const ::Value* v = entry("version")) message->set_version(ValueToInteger(*v));
  if (const ::Value* v = entry("pid")) message->set_pid(ValueToInteger(*v));
  if (const ::Value* v = entry("title")) message->set_title(ValueToText(*v));
  if (const ::Value* v = entry("app")) message->set_app(ValueToText(*v));
}

void AuthParamsFromMessage(const Message::AuthenticateRequest& message, ValueMap* params) {
  if (params == nullptr) return;
  // The texts are stored as string values and version and pid as 32-bit unsigned values, as the
  // generated getters return them.
  if (message.has_appkey()) (*params)["app_key"] = ::Value(message.appkey());
  if (message.has_version()) (*params)["version"] = ::Value(message.version());
  if (message.has_pid()) (*params)["pid"] = ::Value(message.pid());
  if (message.has_title()) (*params)["title"] = ::Value(message.title());
  if (message.has_app()) (*params)["app"] = ::Value(message.app());
}

::Value ValueGetMember(const ::Value& object, const std::string& key) {
  // A null pointer means the value holds no object, so the null marker is returned.
  const ValueMap* members = object.Get<ValueMap>();
  if (members == nullptr) return ::Value();
  const auto it = members->find(key);
  return it == members->end() ? ::Value() : it->second;
}

// ---- images ----------------------------------------------------------------

bool CheckedImageSize(const Message::Image& image, std::size_t* size) {
  // Both dimensions must be present; a zero width or height is allowed and gives size 0.
  if (!image.has_width() || !image.has_height()) return false;
  const int64_t width = image.width();
  const int64_t height = image.height();
  if (width < 0 || height < 0) return false;
  // Both factors are below 2^31, so the product fits in 63 bits.
  const int64_t bytes = width * height;
  // For example, a 640 by 240 image needs 153600 bytes: data of 153599 bytes fails, while 153600
  // or more succeeds with *size set to 153600.
  if (static_cast<uint64_t>(bytes) > image.data().size()) return false;
  *size = static_cast<std::size_t>(bytes);
  return true;
}

}  // namespace Vorn
