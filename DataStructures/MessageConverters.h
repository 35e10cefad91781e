#ifndef DATASTRUCTURES_MESSAGECONVERTERS_H
#define DATASTRUCTURES_MESSAGECONVERTERS_H

#include <array>
#include <cstddef>
#include <string>
#include <utility>

#include "DataStructures/Vorn.pb.h"
#include "client/DeviceRecord.h"
#include "client/ElementRecords.h"
#include "client/FrameInternalRecords.h"
#include "client/LogRecord.h"
#include "client/Vector3.h"
#include "client/Vector3d.h"
#include "values/Value.h"

// Converters between wire messages of package Vorn.Message and the client's
// own vectors, records and values.
//
// Rules shared by every converter here:
// - A reader (...FromMessage) takes the message by constant reference and
//   fills a value the caller provides. It reads every mapped field whether
//   present or not: an absent scalar gives its wire default, an absent
//   sub-message reads as that type's default instance (all zero). It never
//   allocates in the message.
// - A writer (...ToMessage) takes the value by constant reference and a
//   message pointer, which must not be null. It sets every field it maps, so
//   each becomes present even when zero; an absent sub-message is allocated
//   first, a present one is written into. Fields it does not map keep what the
//   message held; nothing is cleared.
// - Float wire fields are widened exactly when read into double members and
//   rounded to the nearest float when written from them. Double wire fields,
//   integers and bools are copied unchanged.
// - The value, settings and authentication converters do nothing when the
//   message or map they are to fill is a null pointer.
// - Nothing is reported or thrown, except std::bad_alloc from an allocation,
//   which leaves the target partly written.
// - No state, no locks: any thread may call them, concurrently on different
//   arguments; the caller guards the arguments.

namespace Vorn {

using Pair2d = std::pair<double, double>;       // x, y
using Quad4d = std::array<double, 4>;           // x, y, z, w

// Vectors. Field 4 of a Message::Vector (w) is read and written only by the
// four-component pair.
void Vector3FromMessage(const Message::Vector& message, Vector3& out);
void Vector3dFromMessage(const Message::Vector& message, Vector3d& out);
void Vector3dFromMessage(const Message::VectorD& message, Vector3d& out);
void Vector3dFromMessage(const Message::ProfilingStatistics& message, Vector3d& out);
void Vector3dToMessage(const Vector3d& value, Message::Vector* message);
void Vector3dToMessage(const Vector3d& value, Message::VectorD* message);
void Vector3dToMessage(const Vector3d& value, Message::ProfilingStatistics* message);
void Vector2dFromMessage(const Message::Vector& message, Pair2d& out);
void Vector2dFromMessage(const Message::Point2D& message, Pair2d& out);
void Vector2dToMessage(const Pair2d& value, Message::Vector* message);
void Vector2dToMessage(const Pair2d& value, Message::Point2D* message);
void Vector4dFromMessage(const Message::Vector& message, Quad4d& out);
void Vector4dToMessage(const Quad4d& value, Message::Vector* message);

// Frame-internal records. The benchmark reader copies at most the 236 bytes
// of the record and never more than the wire bytes hold: a shorter field
// leaves the rest of the record as it was; the bytes are not interpreted.
void BenchmarkFromMessage(const Message::Benchmark& message, BenchmarkRecord& out);
void BenchmarkToMessage(const BenchmarkRecord& record, Message::Benchmark* message);
void PointInfoFromMessage(const Message::PointInfo& message, PointInfoRecord& out);
void PointInfoToMessage(const PointInfoRecord& record, Message::PointInfo* message);
void DetectedBoneFromMessage(const Message::DetectedBone& message, DetectedBoneRecord& out);
void DetectedBoneToMessage(const DetectedBoneRecord& record, Message::DetectedBone* message);
void SphereFromMessage(const Message::Sphere& message, SphereRecord& out);
void SphereToMessage(const SphereRecord& record, Message::Sphere* message);
void BlobPointFromMessage(const Message::BlobPoint& message, BlobPointRecord& out);
void BlobPointToMessage(const BlobPointRecord& record, Message::BlobPoint* message);
void BlobInfoFromMessage(const Message::BlobInfo& message, BlobInfoRecord& out);
void BlobInfoToMessage(const BlobInfoRecord& record, Message::BlobInfo* message);

// Devices. A device of kind -1 (also one without a kind) updates only the
// record's handle, text and kind; the other members keep their values. The
// writer stops after the kind for -1 and writes any kind outside -1..2 as 1.
void DeviceFromMessage(const Message::Device& message, DeviceRecord& out);
void DeviceToMessage(const DeviceRecord& record, Message::Device* message);

void LogRecordFromMessage(const Message::LogMessage& message, LogRecord& out);
void LogRecordToMessage(const LogRecord& record, Message::LogMessage* message);

// Pointables: the tool flag reads true exactly when the kind is present and 1,
// and is written as kind 1 or 0. A state code outside 0..3 cannot travel and
// is written as 0, what a reader of it would make of it.
void PointableFromMessage(const Message::Pointable& message, PointableRecord& out);
void PointableToMessage(const PointableRecord& record, Message::Pointable* message);

// Hands: the hand's translation, rotation and scale (fields 7 to 9) are
// neither read nor written.
void HandFromMessage(const Message::Hand& message, HandRecord& out);
void HandToMessage(const HandRecord& record, Message::Hand* message);

// Bases. A 3D basis travels as its first, second and fourth vectors; reading
// clears both flags and leaves the third vector alone.
void Basis3DFromMessage(const Message::Basis3D& message, Basis3DRecord& out);
void Basis3DToMessage(const Basis3DRecord& record, Message::Basis3D* message);
void Basis2DFromMessage(const Message::Basis2D& message, Basis2DRecord& out);
void Basis2DToMessage(const Basis2DRecord& record, Message::Basis2D* message);

// Values. The wire form of a Value is one field of Message::Value, chosen by
// the held type's code:
//   1 bool -> boolValue       2 int32 -> intValue      3 uint32 -> uintValue
//   4 int64 -> longValue      5 uint64 -> ulongValue   6 float -> floatValue
//   7 double -> doubleValue   8 long double -> doubleValue (rounded)
//   9 text -> stringValue    10 list -> listValue, one element per element
//   0 anything else (the null marker, an object, a pointer, nothing held):
//     cannot travel.
int ValueTypeCode(const ::Value& value);

// Writes the value's one field (for a list, appends one element per list
// element, reusing cleared ones). Code 0 writes nothing; an empty list writes
// nothing; a list element of code 0 becomes an element with no field set.
// Nothing is cleared first.
void ValueToMessage(const ::Value& value, Message::Value* message);

// The first present field decides, in this order: bool, int32, int64, uint32,
// uint64, text, float (widened to double), double. With none of them and at
// least one list element, a list of the elements read by these same rules,
// leaving out those that read as the null marker. Otherwise the null marker.
::Value ValueFromMessage(const Message::Value& message);

// Appends one key-value element per entry in key order, leaving out entries
// of code 0; elements already present stay first. Nothing for an empty map.
void SettingsToMessage(const ValueMap& settings, Message::ConfigSettings* message);

// Stores each element that has both key and value and does not read as the
// null marker under its key, inserting or replacing; the later of two equal
// keys wins. Entries the message does not name are kept.
void SettingsFromMessage(const Message::ConfigSettings& message, ValueMap* settings);

// Sets, for each of the keys "app_key", "version", "pid", "title" and "app"
// that the map holds, the matching field: texts through ValueToString (the
// null marker gives "null"), version and pid through ValueToUInt32 (a text
// that is no number gives 0). Other keys are ignored; fields of keys the map
// lacks are left as they were.
void AuthParamsToMessage(const ValueMap& params, Message::AuthenticateRequest* message);

// Stores each present field under its key (texts, and 32-bit unsigned
// integers for "version" and "pid"), inserting or replacing; absent fields
// leave the map alone.
void AuthParamsFromMessage(const Message::AuthenticateRequest& message, ValueMap* params);

// A copy of the member `key` of an object value; the null marker when the
// value holds no object or the object lacks the key.
::Value ValueGetMember(const ::Value& object, const std::string& key);

// The number of pixel bytes an image declares, width x height, computed in 64
// bits. Returns false, leaving *size alone, when width or height is absent or
// negative or the data holds fewer bytes than that; data longer than that is
// accepted. Whoever copies pixels out of a received image checks it first.
bool CheckedImageSize(const Message::Image& image, std::size_t* size);

}  // namespace Vorn

#endif  // DATASTRUCTURES_MESSAGECONVERTERS_H
