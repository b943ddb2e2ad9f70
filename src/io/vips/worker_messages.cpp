/*
 * Packs fields into a byte vector and takes them out again, checking the length before each one.
 * The bytes carry no names or types, so both sides must go through the same fields in the same
 * order. Blocks and texts have an eight-byte length in front: "abc" takes 11 bytes.
 */
#include "io/vips/worker_messages.h"

#include <cstring>

#include "support/error.h"

namespace orvex::vips_codec {

void MessageWriter::Raw(const void* value, std::size_t size) {
  // Not vector::insert: inlined into a writer of fields, GCC 12 takes its growth for a
  // write past the end and warns.
  const std::size_t at = bytes_.size();
  bytes_.resize(at + size);
  std::memcpy(bytes_.data() + at, value, size);
}

void MessageReader::Read(void* into, std::size_t size) {
  // `at_` never passes the end, so the subtraction cannot wrap, whereas `at_ + size` could with a
  // huge size.
  if (size > bytes_.size() - at_) throw Error("a message of the photo worker ends too soon");
  if (size > 0) std::memcpy(into, bytes_.data() + at_, size);
  at_ += size;
}

std::vector<std::uint8_t> MessageReader::Bytes() {
  const std::uint64_t size = U64();
  // The length comes from the message, so it is checked before memory is allocated for it.
  if (size > bytes_.size() - at_) throw Error("a message of the photo worker ends too soon");
  std::vector<std::uint8_t> bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(at_),
                                  bytes_.begin() + static_cast<std::ptrdiff_t>(at_ + size));
  at_ += size;
  return bytes;
}

std::string MessageReader::Text() {
  const std::vector<std::uint8_t> bytes = Bytes();
  return {bytes.begin(), bytes.end()};
}

void WriteExtras(MessageWriter& to, const PictureExtras& extras) {
  // Any change to the fields or their order here must be made in ReadExtras too.
  to.U8(static_cast<std::uint8_t>(extras.source_format));
  to.Bytes(extras.exif);
  to.U64(extras.exif_entries.size());
  for (const auto& [name, value] : extras.exif_entries) {
    to.Text(name);
    to.Text(value);
  }
  to.Bytes(extras.xmp);
  to.Bytes(extras.iptc);
  to.F64(extras.x_pixels_per_mm);
  to.F64(extras.y_pixels_per_mm);
  to.Text(extras.resolution_unit);
}

void ReadExtras(MessageReader& from, PictureExtras& extras) {
  extras.source_format = static_cast<PictureFormat>(from.U8());
  extras.exif = from.Bytes();
  const std::uint64_t entries = from.U64();
  extras.exif_entries.clear();
  for (std::uint64_t i = 0; i < entries; ++i) {
    // Read in a statement of its own: as two arguments of one call, the value might be read before
    // the name.
    std::string name = from.Text();
    extras.exif_entries.emplace_back(std::move(name), from.Text());
  }
  extras.xmp = from.Bytes();
  extras.iptc = from.Bytes();
  extras.x_pixels_per_mm = from.F64();
  extras.y_pixels_per_mm = from.F64();
  extras.resolution_unit = from.Text();
}

}  // namespace orvex::vips_codec
