// Conversions between floats and half floats, compiled once per SIMD target and chosen
// at run time.

#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this path again for each target it compiles, so it must keep naming
// this very file.
#define HWY_TARGET_INCLUDE "appearance/half_floats_simd.cpp"
#include <cstring>

#include "appearance/half_floats.h"
#include "hwy/foreach_target.h"  // IWYU pragma: keep
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace orvex {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

void ToHalfFloats(const float* in, std::size_t count, std::uint16_t* out) {
  const hn::ScalableTag<float> df;
  const hn::Rebind<hwy::float16_t, decltype(df)> dh;
  const std::size_t lanes = hn::Lanes(df);
  std::size_t i = 0;
  // Unaligned loads and stores, since neither array has to be aligned. With 8 lanes and a count of
  // 19 this loop converts 16 values and leaves 3 to the tail.
  for (; i + lanes <= count; i += lanes)
    hn::StoreU(hn::DemoteTo(dh, hn::LoadU(df, in + i)), dh, reinterpret_cast<hwy::float16_t*>(out + i));
  if (i < count) {
    // The tail through a full vector of zeros beyond the end.
    HWY_ALIGN float tail[hn::MaxLanes(df)] = {};
    HWY_ALIGN hwy::float16_t halves[hn::MaxLanes(df)] = {};
    // Copying exactly count - i values in and out keeps the tail from touching memory past either
    // array, as a full vector at in + i would.
    std::memcpy(tail, in + i, (count - i) * sizeof(float));
    hn::Store(hn::DemoteTo(dh, hn::Load(df, tail)), dh, halves);
    std::memcpy(out + i, halves, (count - i) * sizeof(std::uint16_t));
  }
}

// Widening is exact, since every half float is also a float; rounding happens only in
// ToHalfFloats.
void FromHalfFloats(const std::uint16_t* in, std::size_t count, float* out) {
  const hn::ScalableTag<float> df;
  const hn::Rebind<hwy::float16_t, decltype(df)> dh;
  const std::size_t lanes = hn::Lanes(df);
  std::size_t i = 0;
  for (; i + lanes <= count; i += lanes)
    hn::StoreU(hn::PromoteTo(df, hn::LoadU(dh, reinterpret_cast<const hwy::float16_t*>(in + i))), df, out + i);
  if (i < count) {
    // Sized by MaxLanes, a compile-time bound, because the lane count may be known only at run
    // time.
    HWY_ALIGN hwy::float16_t halves[hn::MaxLanes(df)] = {};
    HWY_ALIGN float tail[hn::MaxLanes(df)] = {};
    std::memcpy(halves, in + i, (count - i) * sizeof(std::uint16_t));
    hn::Store(hn::PromoteTo(df, hn::Load(dh, halves)), df, tail);
    std::memcpy(out + i, tail, (count - i) * sizeof(float));
  }
}

}  // namespace HWY_NAMESPACE
}  // namespace orvex
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace orvex {

// The table of per-target pointers must be defined once, hence HWY_ONCE; the dispatch below picks
// the CPU's entry.
HWY_EXPORT(ToHalfFloats);
HWY_EXPORT(FromHalfFloats);

void ToHalfFloats(const float* in, std::size_t count, std::uint16_t* out) {
  HWY_DYNAMIC_DISPATCH(ToHalfFloats)(in, count, out);
}

void FromHalfFloats(const std::uint16_t* in, std::size_t count, float* out) {
  HWY_DYNAMIC_DISPATCH(FromHalfFloats)(in, count, out);
}

}  // namespace orvex
#endif  // HWY_ONCE
