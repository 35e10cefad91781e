/*
 * Builds Vorn::Message::Frame protocol buffer messages with synthetic, repeatable content.
 * FrameMessageBuilder keeps one frame_, and each chained method sets or appends to it: motion,
 * hands, fingers and tools, gestures, the interaction box, generated images and blocks of internal
 * data. Scenario drives the builder from a seed to make a whole frame, FrameEvent wraps a frame in
 * an event envelope, and BenchmarkBytes fills a fixed 236-byte little-endian block. Pseudo-random
 * values come only from the local splitmix64 Random, so the same seed and arguments give the same
 * message.
 */
#include "tools/FrameMessageBuilder/FrameMessageBuilder.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace Vorn {
namespace Tools {
namespace {

namespace wire = ::Vorn::Message;

void Set(wire::Vector* v, Xyz p) {
  v->set_x(p.x);
  v->set_y(p.y);
  v->set_z(p.z);
}

void Set(wire::VectorD* v, double x, double y, double z) {
  v->set_x(x);
  v->set_y(y);
  v->set_z(z);
}

void SetIdentity(wire::MatrixD* m) {
  Set(m->mutable_column1(), 1.0, 0.0, 0.0);
  Set(m->mutable_column2(), 0.0, 1.0, 0.0);
  Set(m->mutable_column3(), 0.0, 0.0, 1.0);
}

// Returns a + k*b, the point k units along b from a when b has unit length.
Xyz Add(Xyz a, Xyz b, float k) { return Xyz{a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }

// Length is taken in double. A zero-length vector, or one with a NaN component, fails !(s > 0.0)
// and gets the fallback (0, 0, -1) instead of a division by zero.
Xyz Unit(Xyz v) {
  const double s = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  if (!(s > 0.0)) return Xyz{0.0f, 0.0f, -1.0f};
  return Xyz{float(v.x / s), float(v.y / s), float(v.z / s)};
}

void SetMovement(wire::Movement* m, Xyz position, Xyz direction, Xyz velocity) {
  Set(m->mutable_position(), position);
  Set(m->mutable_direction(), direction);
  Set(m->mutable_velocity(), velocity);
}

// splitmix64: small, fast and identical everywhere, unlike the standard
// distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  // Each call adds a fixed increment to state_ and scrambles the result, so a given seed yields
  // the same sequence every time.
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi).
  float Range(float lo, float hi) {
    // The top 24 bits of Next divided by 2^24 give u from 0 up to 1 - 2^-24, in steps a float
    // holds exactly. Example: Range(-5, 5) with u = 0.5 gives 0.
    const float u = float(Next() >> 40) / 16777216.0f;
    return lo + (hi - lo) * u;
  }
  // A braced initialiser evaluates left to right, so the three draws always happen in the order x,
  // y, z and the result does not vary by compiler.
  Xyz Point(Xyz centre, float spread) {
    return Xyz{centre.x + Range(-spread, spread), centre.y + Range(-spread, spread),
               centre.z + Range(-spread, spread)};
  }

 private:
  uint64_t state_;
};

// Writes the two's-complement bits least significant byte first, whatever the host byte order; out
// must already hold offset + 4 bytes.
void PutInt32(std::string& out, std::size_t offset, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFFu);
}

// memcpy takes the bit pattern of v without aliasing a double as an integer; the bytes then go
// least significant first, as in PutInt32.
void PutDouble(std::string& out, std::size_t offset, double v) {
  uint64_t u = 0;
  std::memcpy(&u, &v, sizeof u);
  for (int i = 0; i < 8; ++i) out[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFFu);
}

void AddImage(google::protobuf::RepeatedPtrField<wire::Image>* list, int32_t index, int32_t width,
              int32_t height) {
  wire::Image* image = list->Add();
  image->set_valuea(index);
  image->set_width(width);
  image->set_height(height);
  // The product is taken in size_t rather than int32_t; a zero or negative width or height leaves
  // data empty.
  const std::size_t size =
      width > 0 && height > 0 ? static_cast<std::size_t>(width) * static_cast<std::size_t>(height) : 0;
  std::string* data = image->mutable_data();
  data->resize(size);
  // Pixel value is (x + 2y + 37·index) mod 256, so images with different index differ at each
  // pixel. Example: index 1, x = 3, y = 2 gives 3 + 4 + 37 = 44.
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t x = i % static_cast<std::size_t>(width);
    const std::size_t y = i / static_cast<std::size_t>(width);
    (*data)[i] = static_cast<char>((x + 2 * y + 37 * static_cast<std::size_t>(index)) & 0xFFu);
  }
}

}  // namespace

FrameMessageBuilder::FrameMessageBuilder(int64_t id, int64_t timestampMicroseconds) {
  frame_.set_id(id);
  frame_.set_timestamp(timestampMicroseconds);
}

FrameMessageBuilder& FrameMessageBuilder::Id(int64_t id) {
  frame_.set_id(id);
  return *this;
}

FrameMessageBuilder& FrameMessageBuilder::Timestamp(int64_t microseconds) {
  frame_.set_timestamp(microseconds);
  return *this;
}

// Translation comes from the arguments, rotation is always the identity and scale is logScale as
// given.
FrameMessageBuilder& FrameMessageBuilder::Motion(double tx, double ty, double tz, double logScale) {
  Set(frame_.mutable_translation(), tx, ty, tz);
  SetIdentity(frame_.mutable_rotation());
  frame_.set_scale(logScale);
  return *this;
}

// The direction is normalised. The hand also gets a fixed vector (0, -1, 0), a sphere of radius 80
// centred 40 above the palm whose value is id, and a translation equal to the palm with identity
// rotation and zero scale.
FrameMessageBuilder& FrameMessageBuilder::Hand(int32_t id, Xyz palm, Xyz direction, Xyz velocity) {
  wire::Hand* hand = frame_.add_hands();
  hand->set_id(id);
  SetMovement(hand->mutable_movement(), palm, Unit(direction), velocity);
  Set(hand->mutable_vectora(), Xyz{0.0f, -1.0f, 0.0f});
  wire::Sphere* sphere = hand->mutable_sphere();
  Set(sphere->mutable_centre(), Xyz{palm.x, palm.y + 40.0f, palm.z});
  sphere->set_radius(80.0f);
  sphere->set_value(id);
  Set(hand->mutable_translation(), palm.x, palm.y, palm.z);
  SetIdentity(hand->mutable_rotation());
  hand->set_scale(0.0);
  return *this;
}

FrameMessageBuilder& FrameMessageBuilder::Finger(int32_t id, int32_t handId, Xyz tip, Xyz direction,
                                                 Xyz velocity) {
  wire::Pointable* p = frame_.add_pointables();
  p->set_id(id);
  p->set_handid(handId);
  SetMovement(p->mutable_movement(), tip, Unit(direction), velocity);
  p->set_measurea(16.5f);
  p->set_measureb(55.0f);
  p->set_kind(wire::Pointable::FingerKind);
  p->set_statecode(wire::Pointable::StateCode1);
  p->set_measurec(0.25f);
  // The second position lies 2 units beyond the tip along the normalised direction; tools instead
  // reuse the tip itself.
  Set(p->mutable_secondposition(), Add(tip, Unit(direction), 2.0f));
  return *this;
}

FrameMessageBuilder& FrameMessageBuilder::Tool(int32_t id, Xyz tip, Xyz direction, Xyz velocity,
                                               int32_t handId) {
  wire::Pointable* p = frame_.add_pointables();
  p->set_id(id);
  // A handId of -1 leaves the field unset rather than storing -1.
  if (handId != -1) p->set_handid(handId);
  SetMovement(p->mutable_movement(), tip, Unit(direction), velocity);
  p->set_measurea(6.0f);
  p->set_measureb(150.0f);
  p->set_kind(wire::Pointable::ToolKind);
  p->set_statecode(wire::Pointable::StateCode2);
  p->set_measurec(0.75f);
  Set(p->mutable_secondposition(), tip);
  return *this;
}

FrameMessageBuilder& FrameMessageBuilder::Gesture(int32_t id, int32_t type, int32_t state,
                                                  int64_t durationMicroseconds,
                                                  const std::vector<int32_t>& handIds,
                                                  const std::vector<int32_t>& pointableIds) {
  wire::Gesture* g = frame_.add_gestures();
  g->set_id(id);
  // type and state are stored only when they are values of their enums; otherwise those fields
  // stay unset while the rest is still filled in.
  if (wire::Gesture::GestureType_IsValid(type)) g->set_type(static_cast<wire::Gesture::GestureType>(type));
  if (wire::Gesture::GestureState_IsValid(state))
    g->set_state(static_cast<wire::Gesture::GestureState>(state));
  g->set_duration(durationMicroseconds);
  // The switch uses the raw type, so any value other than swipe or circle, invalid ones included,
  // gets the default measures and vectors.
  switch (type) {
    case wire::Gesture::TypeSwipe:
      g->set_measureb(850.0f);  // speed, mm/s
      Set(g->mutable_vectorc(), Xyz{-60.0f, 210.0f, 10.0f});
      Set(g->mutable_vectorb(), Xyz{20.0f, 205.0f, 12.0f});
      Set(g->mutable_vectora(), Xyz{1.0f, 0.0f, 0.0f});
      break;
    case wire::Gesture::TypeCircle:
      g->set_measurea(1.75f);   // turns
      g->set_measureb(32.0f);   // radius, mm
      Set(g->mutable_vectorb(), Xyz{5.0f, 220.0f, -15.0f});
      Set(g->mutable_vectora(), Xyz{0.0f, 0.0f, 1.0f});
      break;
    default:
      g->set_measurea(1.0f);
      Set(g->mutable_vectorb(), Xyz{-12.0f, 180.0f, 40.0f});
      Set(g->mutable_vectora(), Xyz{0.0f, -1.0f, 0.0f});
      break;
  }
  for (int32_t h : handIds) g->add_handids(h);
  for (int32_t p : pointableIds) g->add_pointableids(p);
  return *this;
}

FrameMessageBuilder& FrameMessageBuilder::InteractionBox(Xyz centre, Xyz size) {
  Set(frame_.mutable_interactionboxcenter(), centre);
  Set(frame_.mutable_interactionboxsize(), size);
  return *this;
}

FrameMessageBuilder& FrameMessageBuilder::Images(int32_t width, int32_t height) {
  // images_size() is read before AddImage appends, so on an empty list the two images get index 0
  // and 1, and a second call gives 2 and 3.
  AddImage(frame_.mutable_images(), frame_.images_size(), width, height);
  AddImage(frame_.mutable_images(), frame_.images_size(), width, height);
  return *this;
}

FrameMessageBuilder& FrameMessageBuilder::SecondImages(int32_t width, int32_t height) {
  // Second images count their index from 2, giving 2 and 3 on an empty list, so their pixels
  // differ from the first pair's.
  AddImage(frame_.mutable_secondimages(), 2 + frame_.secondimages_size(), width, height);
  AddImage(frame_.mutable_secondimages(), 2 + frame_.secondimages_size(), width, height);
  return *this;
}

FrameMessageBuilder& FrameMessageBuilder::InternalData(int count, uint32_t seed) {
  // One generator seeded from seed feeds every field below, so the number and order of Range and
  // Point calls fix each value; adding or moving a call changes all that follow. Each of count
  // rounds appends one entry to each repeated field, with benchmark i built from seed + i.
  Random rng(seed);
  wire::ProfilingStatistics* stats = frame_.mutable_profilingstatistics();
  stats->set_valuea(rng.Range(0.5f, 2.0f));
  stats->set_valueb(rng.Range(2.0f, 6.0f));
  stats->set_valuec(rng.Range(0.0f, 1.0f));
  const Xyz centre{0.0f, 200.0f, 0.0f};
  for (int i = 0; i < count; ++i) {
    frame_.add_benchmarks()->set_data(BenchmarkBytes(seed + static_cast<uint32_t>(i)));

    wire::PointInfo* info = frame_.add_pointinfos();
    info->set_x(rng.Range(-100.0f, 100.0f) + 0.125);
    info->set_y(rng.Range(50.0f, 400.0f) + 0.0625);
    info->set_z(rng.Range(-100.0f, 100.0f) + 0.03125);
    info->set_valuea(i);
    info->set_valueb(rng.Range(0.0f, 1.0f));

    wire::DetectedBone* bone = frame_.add_detectedbones();
    const Xyz a = rng.Point(centre, 80.0f);
    Set(bone->mutable_pointa(), a);
    Set(bone->mutable_pointb(), Add(a, Xyz{0.0f, 0.0f, -1.0f}, 40.0f));
    bone->set_measurea(40.0f);
    bone->set_measureb(rng.Range(8.0f, 20.0f));
    bone->set_valuea(i);
    bone->set_valueb(i % 5);
    bone->set_valuec(i / 5);

    wire::Sphere* sphere = frame_.add_spheres();
    Set(sphere->mutable_centre(), rng.Point(centre, 60.0f));
    sphere->set_radius(rng.Range(20.0f, 90.0f));
    sphere->set_value(i);

    wire::BlobPoint* blob = frame_.add_blobpoints();
    Set(blob->mutable_point(), Xyz{rng.Range(0.0f, 640.0f), rng.Range(0.0f, 240.0f), 0.0f});
    blob->set_value(i);

    wire::BlobInfo* blobInfo = frame_.add_blobinfos();
    Set(blobInfo->mutable_vectora(), rng.Point(centre, 50.0f));
    Set(blobInfo->mutable_vectorb(), rng.Point(centre, 50.0f));
    Set(blobInfo->mutable_vectorc(), rng.Point(centre, 50.0f));
    Set(blobInfo->mutable_vectord(), rng.Point(centre, 50.0f));
    blobInfo->set_value(-i);

    // The low 16 bits of a draw minus 0x8000 give a value from -32768 to 32767.
    frame_.add_intvalues(static_cast<int32_t>(rng.Next() & 0xFFFF) - 0x8000);
  }
  return *this;
}

Message::Frame Scenario(int hands, int pointables, int gestures, uint32_t seed) {
  // Id and timestamp follow from seed: seed 2 gives id 1002 and timestamp 1033334, one step of
  // 16667 per seed. The generator is seeded with seed XORed with a fixed constant.
  Random rng(0x5C3A0000u ^ seed);
  FrameMessageBuilder b(1000 + static_cast<int64_t>(seed), 1000000 + 16667 * static_cast<int64_t>(seed));
  b.Motion(rng.Range(-5.0f, 5.0f), rng.Range(-5.0f, 5.0f), rng.Range(-5.0f, 5.0f), 0.0);
  b.InteractionBox(Xyz{0.0f, 200.0f, 0.0f}, Xyz{235.0f, 235.0f, 147.0f});

  std::vector<Xyz> palms;
  for (int h = 0; h < hands; ++h) {
    // Palm x alternates around -80 for even and +80 for odd hands, moved by up to 20 either way.
    const Xyz palm{-80.0f + 160.0f * float(h % 2) + rng.Range(-20.0f, 20.0f),
                   rng.Range(150.0f, 300.0f), rng.Range(-60.0f, 60.0f)};
    palms.push_back(palm);
    b.Hand(h + 1, palm, Xyz{rng.Range(-0.2f, 0.2f), rng.Range(-0.1f, 0.3f), -1.0f},
           Xyz{rng.Range(-50.0f, 50.0f), rng.Range(-50.0f, 50.0f), rng.Range(-50.0f, 50.0f)});
  }
  std::vector<int32_t> pointableIds;
  for (int i = 0; i < pointables; ++i) {
    const Xyz direction{rng.Range(-0.3f, 0.3f), rng.Range(-0.2f, 0.2f), -1.0f};
    const Xyz velocity{rng.Range(-100.0f, 100.0f), rng.Range(-100.0f, 100.0f), rng.Range(-100.0f, 100.0f)};
    // The first five pointables per hand become fingers dealt round-robin over the hands: with
    // hands = 2, i = 3 gives h = 1 and id 10·2 + 3/2 = 21. The rest, or all when there are no
    // hands, become tools with id 100 + i.
    if (hands > 0 && i < 5 * hands) {
      const int h = i % hands;
      const int32_t id = 10 * (h + 1) + i / hands;
      const Xyz tip{palms[h].x + rng.Range(-45.0f, 45.0f), palms[h].y + rng.Range(-10.0f, 25.0f),
                    palms[h].z - 60.0f + rng.Range(-10.0f, 10.0f)};
      b.Finger(id, h + 1, tip, direction, velocity);
      pointableIds.push_back(id);
    } else {
      const int32_t id = 100 + i;
      b.Tool(id, rng.Point(Xyz{0.0f, 180.0f, -40.0f}, 60.0f), direction, velocity);
      pointableIds.push_back(id);
    }
  }
  static const int32_t kTypes[] = {wire::Gesture::TypeSwipe, wire::Gesture::TypeCircle,
                                   wire::Gesture::TypeScreenTap, wire::Gesture::TypeKeyTap};
  for (int g = 0; g < gestures; ++g) {
    std::vector<int32_t> handIds;
    std::vector<int32_t> ids;
    // Gesture g cycles through the four types and states 1 to 3, lasts 10000 + 5000·g
    // microseconds, and names at most one hand and one pointable, picked round-robin; with no
    // hands or pointables those lists stay empty.
    if (hands > 0) handIds.push_back(1 + g % hands);
    if (!pointableIds.empty()) ids.push_back(pointableIds[static_cast<std::size_t>(g) % pointableIds.size()]);
    b.Gesture(g + 1, kTypes[g % 4], 1 + g % 3, 10000 + 5000 * static_cast<int64_t>(g), handIds, ids);
  }
  return b.Build();
}

Message::Message FrameEvent(Message::Frame frame, uint32_t processId) {
  Message::Message envelope;
  envelope.set_type(Message::Message::Event);
  Message::Event* event = envelope.mutable_event();
  event->set_type(Message::Event::Frame);
  // A processId of 0 leaves the field unset.
  if (processId != 0) event->set_processid(processId);
  // Swap puts the frame's contents into the event; the parameter is taken by value, so the
  // caller's frame is not changed.
  event->mutable_frame()->Swap(&frame);
  return envelope;
}

std::string BenchmarkBytes(uint32_t seed) {
  // Byte layout: 0 seed, 4 -(seed & 0xFFFF), 8–39 four doubles base + i, 40 the value 1, 41 seed &
  // 1, 42–43 zero, 44–139 twelve doubles, 140 and 144 the int32s 640 and 240, 148–235 eleven
  // doubles base - i; 148 + 11·8 = 236 fills the buffer exactly. Example: seed 3 gives base 1.5
  // and first doubles 1.5, 2.5, 3.5, 4.5.
  std::string out(236, '\0');
  const double base = 0.5 * static_cast<double>(seed);
  PutInt32(out, 0, static_cast<int32_t>(seed));
  PutInt32(out, 4, -static_cast<int32_t>(seed & 0xFFFF));
  for (int i = 0; i < 4; ++i) PutDouble(out, 8 + 8 * i, base + i);
  out[40] = 1;
  out[41] = static_cast<char>(seed & 1u);
  for (int i = 0; i < 12; ++i) PutDouble(out, 44 + 8 * i, base * 0.25 + i);  // the four triples
  PutInt32(out, 140, 640);
  PutInt32(out, 144, 240);
  for (int i = 0; i < 11; ++i) PutDouble(out, 148 + 8 * i, base - i);  // nine doubles and two more
  return out;
}

}  // namespace Tools
}  // namespace Vorn
