#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "io/bmp_format.h"
#include "io/byte_source.h"
#include "io/picture.h"

namespace orvex {

// Reads a Windows bitmap of any depth and coding into a 24-bit picture: the headers
// first, judged against the file's size before anything is allocated, then only the pixel
// data they describe (a file's tail beyond them is never read). Throws orvex::Error
// naming `file_name` and the fault.
Picture ReadBmp(const ByteSource& file, const std::string& file_name);

// The two steps of ReadBmp apart, so that the size the headers give can be judged (the
// job's memory) before the pixels are decoded.
BmpHeaderFacts ProbeBmp(const ByteSource& file, const std::string& file_name);
Picture DecodeProbedBmp(const ByteSource& file, const BmpHeaderFacts& facts, const std::string& file_name);

// The same for a whole file already in memory.
Picture DecodeBmp(std::span<const std::uint8_t> file, const std::string& file_name);

// Writes `picture` as a 24-bit uncompressed bitmap, rows bottom-up and padded to 4 bytes,
// handing the bytes to `write` a few hundred kilobytes at a time: the whole file at once
// would be one more picture-sized allocation.
void EncodeBmp24(const Picture& picture, const std::function<void(std::span<const std::uint8_t>)>& write,
                 BmpPixelsPerMetre resolution = {});

}  // namespace orvex
