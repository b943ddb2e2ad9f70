/*
 * Makes image files that cost little to build and much to decode, by storing one piece of coded
 * data and using it many times. For HEIF, a small box reader takes a finished file apart into its
 * coded picture, decoder configuration and size, and a matching set of box writers puts these back
 * as the tiles of a grid image. For PNG, one compressed piece is written again and again inside a
 * single zlib stream, whose checksum is combined from the pieces' own. Both halves build on the
 * same byte buffer and big-endian helpers, and throw std::runtime_error when input or output fails
 * them.
 */
#include "slow_photo_fixtures.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <fstream>
#include <initializer_list>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvex::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each part goes in by its view's length, so a part may hold zero bytes.
void Append(Bytes& to, std::initializer_list<std::string_view> parts) {
  for (const std::string_view part : parts) to.insert(to.end(), part.begin(), part.end());
}

// The two must be different vectors: inserting a vector's own range into itself is undefined.
void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// Big-endian, as both ISO media files and PNG store their numbers.
void PutNumber(Bytes& to, std::uint64_t value, int bytes) {
  // Bits above the given width are dropped without an error, so callers must keep values in range:
  // 300 in 2 bytes is 1, 44, but in 1 byte just 44.
  for (int i = bytes - 1; i >= 0; --i) to.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A width of 0 gives 0 and reads nothing. ReadTile relies on that for iloc fields whose declared
// size is 0.
std::uint64_t NumberAt(const Bytes& from, std::size_t at, int bytes) {
  if (bytes < 0 || at + static_cast<std::size_t>(bytes) > from.size())
    throw std::runtime_error("the tile file ends inside a box");
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | from[at + i];
  return value;
}

// --- ISO media boxes

struct Box {
  std::string type;
  // The offsets count from the start of the whole file, not of the parent box, and end is one past
  // the last byte.
  std::size_t start = 0;
  std::size_t body = 0;  // after the size and type (and a full box's version and flags: no)
  std::size_t end = 0;
};

// Lists the boxes lying side by side in [from, to) without entering them; Children goes one level
// down. Fewer than 8 bytes left over at the end are ignored, as no box header fits there.
std::vector<Box> BoxesIn(const Bytes& file, std::size_t from, std::size_t to) {
  std::vector<Box> boxes;
  while (from + 8 <= to) {
    std::uint64_t size = NumberAt(file, from, 4);
    std::size_t header = 8;
    // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
    // header 16 bytes; a size of 0 means that the box runs to the end of its surroundings.
    if (size == 1) {
      size = NumberAt(file, from + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = to - from;
    }
    // A size below the header's would put the body past the box's end, and a 64-bit size of 0
    // would keep the loop at the same box forever.
    if (size < header || from + size > to) throw std::runtime_error("a box of the tile file runs past its end");
    boxes.push_back({std::string(file.begin() + from + 4, file.begin() + from + 8), from, from + header, from + size});
    from += size;
  }
  return boxes;
}

// The result refers into `boxes`, so that vector must outlive it; ReadTile keeps its lists in
// named variables for this reason. Of several boxes of one type the first is taken.
const Box& Find(const std::vector<Box>& boxes, std::string_view type) {
  const auto found = std::find_if(boxes.begin(), boxes.end(), [&](const Box& box) { return box.type == type; });
  if (found == boxes.end()) throw std::runtime_error("the tile file has no " + std::string(type) + " box");
  return *found;
}

// `skip` passes over what precedes the first child: 4 for meta, a full box whose version and flags
// come first, and 0 for plain containers such as iprp and ipco.
std::vector<Box> Children(const Bytes& file, const Box& box, std::size_t skip = 0) {
  return BoxesIn(file, box.body + skip, box.end);
}

Bytes MakeBox(std::string_view type, const Bytes& body) {
  Bytes box;
  // The size counts its own 4 bytes and the type's 4: a body of 3 bytes gives 11.
  PutNumber(box, 8 + body.size(), 4);
  Append(box, {type});
  Append(box, body);
  return box;
}

// A full box: version 0 unless given, with `flags`.
Bytes MakeFullBox(std::string_view type, const Bytes& body, std::uint32_t flags = 0, int version = 0) {
  Bytes with_header;
  // The version takes the top byte and the flags the lower 24 bits: version 2 with flag 1 is
  // 0x02000001.
  PutNumber(with_header, static_cast<std::uint32_t>(version) << 24 | flags, 4);
  Append(with_header, body);
  return MakeBox(type, with_header);
}

// What the grid needs of the tile file: the coded picture, its decoder configuration box
// (hvcC or av1C) and its size.
struct CodedTile {
  Bytes data;
  Bytes configuration;
  std::string item_type;  // hvc1 or av01
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Finds the primary item's id, joins that item's extents from iloc, then follows its entries in
// ipma to the property boxes in ipco. Items other than the primary are stepped over.
CodedTile ReadTile(const Bytes& file) {
  const std::vector<Box> top = BoxesIn(file, 0, file.size());
  const std::vector<Box> meta = Children(file, Find(top, "meta"), 4);
  // The 4 bytes skipped are the version and flags; the id is read as 16 bits, its width in version
  // 0.
  const std::uint64_t primary = NumberAt(file, Find(meta, "pitm").body + 4, 2);
  CodedTile tile;

  const Box& iloc = Find(meta, "iloc");
  const int iloc_version = file[iloc.body];
  std::size_t at = iloc.body + 4;
  // Each size is half a byte: 0x44 0x00 means 4-byte offsets, 4-byte lengths, and neither base
  // offsets nor extent indices.
  const int offset_size = file[at] >> 4;
  const int length_size = file[at] & 15;
  const int base_size = file[at + 1] >> 4;
  const int index_size = iloc_version > 0 ? file[at + 1] & 15 : 0;
  at += 2;
  const int id_size = iloc_version < 2 ? 2 : 4;
  const std::uint64_t items = NumberAt(file, at, id_size);
  at += id_size;
  for (std::uint64_t i = 0; i < items; ++i) {
    const std::uint64_t id = NumberAt(file, at, id_size);
    at += id_size + (iloc_version > 0 ? 2 : 0) + 2;  // construction method, data reference
    const std::uint64_t base = NumberAt(file, at, base_size);
    at += base_size;
    const std::uint64_t extents = NumberAt(file, at, 2);
    at += 2;
    for (std::uint64_t e = 0; e < extents; ++e) {
      at += index_size;
      const std::uint64_t offset = base + NumberAt(file, at, offset_size);
      const std::uint64_t length = NumberAt(file, at + offset_size, length_size);
      at += offset_size + length_size;
      // The skip comes only after `at` has moved on, since records vary in length and the next can
      // be found only by walking through this one.
      if (id != primary) continue;
      if (offset + length > file.size()) throw std::runtime_error("the tile's data lie past the file's end");
      tile.data.insert(tile.data.end(), file.begin() + offset, file.begin() + offset + length);
    }
  }

  const std::vector<Box> properties = Children(file, Find(meta, "iprp"));
  const std::vector<Box> ipco = Children(file, Find(properties, "ipco"));
  const Box& ipma = Find(properties, "ipma");
  const int ipma_version = file[ipma.body];
  // The lowest flag bit widens each property index from 7 to 15 bits; the bit above the index
  // marks the property as essential.
  const bool wide_indices = (file[ipma.body + 3] & 1) != 0;
  at = ipma.body + 4;
  const std::uint64_t entries = NumberAt(file, at, 4);
  at += 4;
  for (std::uint64_t i = 0; i < entries; ++i) {
    const int item_size = ipma_version < 1 ? 2 : 4;
    const std::uint64_t id = NumberAt(file, at, item_size);
    at += item_size;
    const std::uint64_t count = NumberAt(file, at++, 1);
    for (std::uint64_t k = 0; k < count; ++k) {
      // The mask removes the essential bit: 0x81 is property 1.
      const std::uint64_t index = NumberAt(file, at, wide_indices ? 2 : 1) & (wide_indices ? 0x7fff : 0x7f);
      at += wide_indices ? 2 : 1;
      // Indices count from 1 in the order of ipco's boxes, and 0 stands for no property.
      if (id != primary || index == 0 || index > ipco.size()) continue;
      const Box& property = ipco[index - 1];
      if (property.type == "hvcC" || property.type == "av1C") {
        // The box is copied with its header, so GridHeif can put it into a new ipco unchanged.
        tile.configuration.assign(file.begin() + property.start, file.begin() + property.end);
        tile.item_type = property.type == "hvcC" ? "hvc1" : "av01";
      } else if (property.type == "ispe") {
        // The first 4 bytes of ispe's body are its version and flags; width and height follow.
        tile.width = static_cast<std::uint32_t>(NumberAt(file, property.body + 4, 4));
        tile.height = static_cast<std::uint32_t>(NumberAt(file, property.body + 8, 4));
      }
    }
  }
  if (tile.data.empty() || tile.configuration.empty() || tile.width == 0 || tile.height == 0)
    throw std::runtime_error("the tile file has no coded picture of a known size");
  return tile;
}

// --- PNG

void PutChunk(Bytes& png, std::string_view type, const Bytes& data) {
  // The length covers the data alone, while the checksum covers type and data. `start` is
  // therefore taken after the length is written.
  PutNumber(png, data.size(), 4);
  const std::size_t start = png.size();
  Append(png, {type});
  Append(png, data);
  PutNumber(png, crc32(0, png.data() + start, static_cast<uInt>(png.size() - start)), 4);
}

// Raw deflate data of `raw`; with Z_FULL_FLUSH they end on a byte and refer to nothing
// before them, with Z_FINISH they end the stream.
Bytes Deflated(const Bytes& raw, int flush) {
  z_stream stream{};
  // Negative window bits leave out zlib's header and checksum, which WriteInterlacedPng writes
  // itself once for all the pieces together.
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("zlib does not start");
  // The whole output has to fit in one deflate call; the extra 16 bytes leave room for the marker
  // a flush adds.
  Bytes out(deflateBound(&stream, static_cast<uLong>(raw.size())) + 16);
  stream.next_in = const_cast<Bytef*>(raw.data());
  stream.avail_in = static_cast<uInt>(raw.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, flush);
  deflateEnd(&stream);
  // With Z_FINISH, Z_OK would mean that the stream is not complete, so only Z_STREAM_END will do.
  // The stream is already released here, so the throw leaks nothing.
  if (result != (flush == Z_FINISH ? Z_STREAM_END : Z_OK)) throw std::runtime_error("zlib failed");
  out.erase(out.end() - static_cast<std::ptrdiff_t>(stream.avail_out), out.end());
  return out;
}

// The bytes of the seven passes of Adam7, each row with its filter byte.
std::uint64_t InterlacedBytes(std::uint64_t width, std::uint64_t height, std::uint64_t pixel_bytes) {
  // First column and row of each pass, and the steps between its columns and rows.
  constexpr std::array<int, 7> kX{0, 4, 0, 2, 0, 1, 0}, kDx{8, 8, 4, 4, 2, 2, 1};
  constexpr std::array<int, 7> kY{0, 0, 4, 0, 2, 0, 1}, kDy{8, 8, 8, 4, 4, 2, 2};
  std::uint64_t total = 0;
  for (std::size_t pass = 0; pass < 7; ++pass) {
    // Rounded up: at width 5 the sixth pass starts at 1 in steps of 2, (5 - 1 + 1) / 2 = 2
    // columns. The comparison keeps the unsigned subtraction from wrapping when the image ends
    // before the pass starts.
    const std::uint64_t columns = width > static_cast<std::uint64_t>(kX[pass]) ? (width - kX[pass] + kDx[pass] - 1) / kDx[pass] : 0;
    const std::uint64_t rows = height > static_cast<std::uint64_t>(kY[pass]) ? (height - kY[pass] + kDy[pass] - 1) / kDy[pass] : 0;
    // A pass without columns has no rows either, so it must add no filter bytes. A 2 x 2 image of
    // 6-byte pixels takes 7 + 7 + 13 = 27 bytes.
    if (columns > 0) total += rows * (1 + columns * pixel_bytes);
  }
  return total;
}

}  // namespace

// Describes the grid as item 1 and each tile as an item of its own, then joins ftyp, meta and
// mdat. The ids, property numbers and data offsets written in the separate boxes must agree with
// each other.
std::vector<std::uint8_t> GridHeif(const std::vector<std::uint8_t>& tile_file, int columns, int rows) {
  const CodedTile tile = ReadTile(tile_file);
  const int tiles = columns * rows;
  const std::uint32_t width = tile.width * static_cast<std::uint32_t>(columns);
  const std::uint32_t height = tile.height * static_cast<std::uint32_t>(rows);
  // The grid's data hold each count less one in a single byte and each side in 16 bits; larger
  // values would lose their high bits there.
  if (columns < 1 || rows < 1 || columns > 256 || rows > 256 || width > 65535 || height > 65535)
    throw std::runtime_error("a grid of 16-bit sides takes 1 to 256 tiles across and down");
  // Item 1 is the grid, 2 on its tiles, row by row.
  Bytes grid_data{0, 0, static_cast<std::uint8_t>(rows - 1), static_cast<std::uint8_t>(columns - 1)};
  PutNumber(grid_data, width, 2);
  PutNumber(grid_data, height, 2);

  Bytes infe_list;
  PutNumber(infe_list, static_cast<std::uint64_t>(tiles) + 1, 2);
  const auto infe = [](int id, std::string_view type, bool hidden) {
    Bytes body;
    PutNumber(body, id, 2);
    PutNumber(body, 0, 2);  // no protection
    Append(body, {type, std::string_view("", 1)});
    // Flag 1 hides the item, so that readers show the grid and not its tiles as pictures of their
    // own.
    return MakeFullBox("infe", body, hidden ? 1 : 0, 2);
  };
  Append(infe_list, infe(1, "grid", false));
  for (int t = 0; t < tiles; ++t) Append(infe_list, infe(t + 2, tile.item_type, true));

  // The reference runs from item 1 to the tiles, and their order here is their place in the grid:
  // 2 x 2 tiles are listed as 2, 3, 4, 5.
  Bytes dimg;
  PutNumber(dimg, 1, 2);
  PutNumber(dimg, tiles, 2);
  for (int t = 0; t < tiles; ++t) PutNumber(dimg, t + 2, 2);

  const auto ispe = [](std::uint32_t w, std::uint32_t h) {
    Bytes body;
    PutNumber(body, w, 4);
    PutNumber(body, h, 4);
    return MakeFullBox("ispe", body);
  };
  // The order of these three boxes gives the property numbers that ipma uses below; changing one
  // means changing the other.
  Bytes ipco = tile.configuration;  // property 1
  Append(ipco, ispe(tile.width, tile.height));  // 2
  Append(ipco, ispe(width, height));  // 3
  Bytes ipma;
  PutNumber(ipma, static_cast<std::uint64_t>(tiles) + 1, 4);
  PutNumber(ipma, 1, 2);
  // One property for the grid item: number 3, the full size.
  Append(ipma, Bytes{1, 3});
  for (int t = 0; t < tiles; ++t) {
    PutNumber(ipma, t + 2, 2);
    Append(ipma, Bytes{2, 0x80 | 1, 2});  // the configuration is essential
  }

  Bytes hdlr(4, 0);
  Append(hdlr, {"pict"});
  hdlr.resize(hdlr.size() + 13, 0);  // reserved, and an empty name
  Bytes pitm;
  PutNumber(pitm, 1, 2);
  Bytes ftyp;
  Append(ftyp, {tile.item_type == "hvc1" ? "heic" : "avif"});
  PutNumber(ftyp, 0, 4);
  Append(ftyp, {"mif1", tile.item_type == "hvc1" ? "heic" : "avif"});
  const Bytes ftyp_box = MakeBox("ftyp", ftyp);

  // Offsets in the file are known once the meta box's size is, which they do not change.
  const auto meta = [&](std::uint64_t data_start) {
    Bytes iloc{0x44, 0x00};  // 4-byte offsets and lengths, no base offsets
    PutNumber(iloc, static_cast<std::uint64_t>(tiles) + 1, 2);
    const auto item = [&](int id, std::uint64_t offset, std::uint64_t length) {
      PutNumber(iloc, id, 2);
      PutNumber(iloc, 0, 2);  // in this file
      PutNumber(iloc, 1, 2);  // one extent
      PutNumber(iloc, offset, 4);
      PutNumber(iloc, length, 4);
    };
    item(1, data_start, grid_data.size());
    // Each tile item has the same offset and length, which is how a single stored copy serves the
    // whole grid.
    for (int t = 0; t < tiles; ++t) item(t + 2, data_start + grid_data.size(), tile.data.size());
    Bytes body;
    Append(body, MakeFullBox("hdlr", hdlr));
    Append(body, MakeFullBox("pitm", pitm));
    Append(body, MakeFullBox("iloc", iloc));
    Append(body, MakeFullBox("iinf", infe_list));
    Append(body, MakeFullBox("iref", MakeBox("dimg", dimg)));
    Append(body, MakeBox("iprp", [&] {
             Bytes iprp = MakeBox("ipco", ipco);
             Append(iprp, MakeFullBox("ipma", ipma));
             return iprp;
           }()));
    return MakeFullBox("meta", body);
  };
  // A first meta, built with offset 0, is used just for its size; the 8 is mdat's header. With a
  // 24-byte ftyp and a meta of 400, the grid's data start at 432 and the tile's, 8 bytes later, at
  // 440.
  const std::uint64_t data_start = ftyp_box.size() + meta(0).size() + 8;
  // The grid's data come first, then the tile's, as the offsets in iloc assume.
  Bytes mdat = grid_data;
  Append(mdat, tile.data);
  Bytes file = ftyp_box;
  Append(file, meta(data_start));
  Append(file, MakeBox("mdat", mdat));
  return file;
}

void WriteInterlacedPng(const std::filesystem::path& path, int width, int height) {
  // Three channels of 2 bytes each.
  constexpr std::uint64_t kPixelBytes = 6;
  const std::uint64_t raw_size =
      InterlacedBytes(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), kPixelBytes);
  // Every byte, filter bytes included, is 0 to 4: a valid filter type wherever a row
  // starts, which a piece repeated cannot know.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  // The fixed seed makes the noise the same from run to run.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> level(0, 4);
  Bytes raw(kPiece);
  for (std::uint8_t& byte : raw) byte = static_cast<std::uint8_t>(level(random));
  const uLong piece_adler = adler32(1, raw.data(), static_cast<uInt>(raw.size()));

  Bytes header;
  PutNumber(header, static_cast<std::uint32_t>(width), 4);
  PutNumber(header, static_cast<std::uint32_t>(height), 4);
  Append(header, Bytes{16, 2, 0, 0, 1});  // 16 bits, RGB, deflate, adaptive filters, Adam7
  Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  PutChunk(png, "IHDR", header);
  // A decoder joins the data of successive IDAT chunks into one stream, so chunk borders may fall
  // anywhere. Keeping the header apart lets the chunks after it be identical.
  PutChunk(png, "IDAT", Bytes{0x78, 0x9c});  // the zlib stream's header
  std::ofstream out(path, std::ios::binary);
  const auto put = [&out](const Bytes& bytes) {
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  };
  put(png);
  // Each piece a chunk of its own, the same chunk every time.
  png.clear();
  PutChunk(png, "IDAT", Deflated(raw, Z_FULL_FLUSH));
  uLong adler = 1;
  std::uint64_t done = 0;
  // Whole pieces only: 2.5 MiB of raw data take two, leaving a tail of half a MiB.
  for (; done + kPiece <= raw_size; done += kPiece) {
    put(png);
    // Yields the checksum of all the raw bytes so far from the two parts' checksums and the second
    // part's length, without going over the piece again.
    adler = adler32_combine(adler, piece_adler, static_cast<z_off_t>(kPiece));
  }
  // Shorter than a piece, and empty when the size is a whole number of pieces; Deflated must still
  // run on it, since Z_FINISH is what ends the stream.
  const Bytes tail(raw.begin(), raw.begin() + static_cast<std::ptrdiff_t>(raw_size - done));
  adler = adler32_combine(adler, adler32(1, tail.data(), static_cast<uInt>(tail.size())),
                          static_cast<z_off_t>(tail.size()));
  Bytes last = Deflated(tail, Z_FINISH);
  // The zlib stream closes with the Adler-32 of the uncompressed data, big-endian, straight after
  // the deflate data.
  PutNumber(last, adler, 4);
  png.clear();
  PutChunk(png, "IDAT", last);
  PutChunk(png, "IEND", {});
  put(png);
  // A failed open or write leaves the stream in a failed state, so this one check covers them all.
  if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace orvex::testing
