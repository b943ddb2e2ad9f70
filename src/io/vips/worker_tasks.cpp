/*
 * Holds both ends of the two tasks given to the worker process. On the codec's side a function
 * writes the request, describes the job and lets RunInWorker carry it out; in the worker,
 * ServeWorkerTask reads the task's number and the matching function reads the remaining fields in
 * the order they were written. A decoded photo returns as strips, put straight into a picture
 * allocated beforehand, and its extras follow as the result. For an encoding the samples go in
 * through the worker's input, and the file comes back piece by piece.
 */
#include "io/vips/worker_tasks.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "io/load_error.h"
#include "io/shared_memory.h"
#include "io/vips/photo_worker.h"
#include "io/vips/vips_decoder.h"
#include "planes/zeroed_memory.h"
#include "support/error.h"
#include "support/system_error_text.h"

namespace orvex::vips_codec {
namespace {

std::size_t PixelsOf(int width, int height) {
  // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than an int holds.
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

Error Malformed() { return Error("a message of the photo worker does not fit its task"); }

// A strip of a decoded photo, as it goes through the reply: its first row and its number
// of rows, then the picture's rows, then their alpha.
void SendStrip(int top, int count, const Picture& rows, const std::uint8_t* alpha, const ByteSink& data) {
  MessageWriter header;
  header.I32(top);
  header.I32(count);
  // `rows` holds the strip from its own row 0, whatever `top` is, and its rows are copied as one
  // block. For 16 rows of 1000 pixels the alpha adds 16000 bytes.
  const std::size_t colour_bytes = rows.bytes_per_line() * static_cast<std::size_t>(count);
  const std::size_t alpha_bytes = alpha ? PixelsOf(rows.width(), count) : 0;
  std::vector<std::uint8_t> strip = header.Take();
  strip.insert(strip.end(), rows.row(0), rows.row(0) + colour_bytes);
  if (alpha) strip.insert(strip.end(), alpha, alpha + alpha_bytes);
  data(strip);
}

// Puts a strip that came through the reply in its place.
void TakeStrip(std::span<const std::uint8_t> bytes, LoadedPicture& into) {
  MessageReader reader(bytes);
  const int top = reader.I32();
  const int count = reader.I32();
  Picture& picture = into.picture;
  // `top` is known not to be negative when it is subtracted, so nothing overflows. In a picture
  // 100 rows high, a strip from row 96 may have at most 4 rows.
  if (top < 0 || count <= 0 || count > picture.height() - top) throw Malformed();
  const std::size_t colour_bytes = picture.bytes_per_line() * static_cast<std::size_t>(count);
  // The plane allocated before the worker started tells whether alpha is expected; the strip
  // itself does not say.
  const std::size_t alpha_bytes = into.extras.alpha.empty() ? 0 : PixelsOf(picture.width(), count);
  const std::span<const std::uint8_t> samples = bytes.subspan(2 * sizeof(std::int32_t));
  // An exact match is required, so a strip with alpha for an opaque photo, or without it for one
  // that has it, is refused before anything is copied.
  if (samples.size() != colour_bytes + alpha_bytes) throw Malformed();
  std::memcpy(picture.row(top), samples.data(), colour_bytes);
  if (alpha_bytes > 0)
    std::memcpy(into.extras.alpha.data() + PixelsOf(picture.width(), top), samples.data() + colour_bytes, alpha_bytes);
}

// Bytes [at, at + piece.size()) of the samples libwebp is given, `stride` bytes a row: the
// picture's own rows, or with alpha four bytes a pixel.
void SamplesPiece(const Picture& picture, const std::uint8_t* alpha, std::size_t stride, std::uint64_t at,
                  std::span<std::uint8_t> piece) {
  if (!alpha) {
    std::memcpy(piece.data(), picture.row(0) + at, piece.size());
    return;
  }
  // Nothing is kept between calls, so a piece may begin and end anywhere. With a stride of 400, a
  // piece at byte 1000 begins in row 2 at offset 200 and takes that row's last 200 bytes first. A
  // row cut by the end of a piece is made again for the next one.
  std::vector<std::uint8_t> row(stride);
  for (std::size_t done = 0; done < piece.size();) {
    const std::uint64_t position = at + done;
    const auto y = static_cast<int>(position / stride);
    const auto offset = static_cast<std::size_t>(position % stride);
    BgraRow(picture, alpha, y, row.data());
    const std::size_t count = std::min(stride - offset, piece.size() - done);
    std::memcpy(piece.data() + done, row.data() + offset, count);
    done += count;
  }
}

// The request's fields, then the file.
std::vector<std::uint8_t> ServeDecodeHeif(MessageReader& request, const ByteSink& data) {
  const std::string file_name = request.Text();
  const int width = request.I32();
  const int height = request.I32();
  const bool has_alpha = request.U8() != 0;
  const std::span<const std::uint8_t> file = request.Rest();
  VipsPhotoDecoder decoder(std::make_shared<const MemorySource>(file), PictureFormat::Heif, file_name);
  const PhotoHeader& header = decoder.header();
  // The codec allocated its picture from the header it read, and takes the strips by that size and
  // alpha. A difference must end the task before the first strip is sent.
  if (header.width != width || header.height != height || header.has_alpha != has_alpha)
    throw LoadError(file_name, "its header read differently the second time");
  PictureExtras extras;
  decoder.DecodeStrips(
      [&data](int top, int count, const Picture& rows, const std::uint8_t* alpha) {
        SendStrip(top, count, rows, alpha, data);
      },
      extras);
  // Written once all strips are sent, as the decoder fills `extras` during the decoding. The alpha
  // has gone with the strips and is not part of this.
  MessageWriter result;
  WriteExtras(result, extras);
  return result.Take();
}

// Fills `into` from the input; throws when it ends first.
void ReadInput(std::span<std::uint8_t> into) {
  for (std::size_t got = 0; got < into.size();) {
    // One read may bring less than was asked for, so the loop goes on from where it got to. An
    // interrupted read is simply tried again.
    const ssize_t read_now = read(kInputFd, into.data() + got, into.size() - got);
    if (read_now < 0 && errno == EINTR) continue;
    if (read_now < 0) throw Error("the photo worker cannot read its samples (" + SystemErrorText(errno) + ")");
    if (read_now == 0) throw Error("the samples given to the photo worker ended too soon");
    got += static_cast<std::size_t>(read_now);
  }
}

// The samples come through the input.
std::vector<std::uint8_t> ServeEncodeWebp(MessageReader& request, const ByteSink& data) {
  // The fields are read in the order EncodeWebpInWorker writes them.
  InterleavedPixels pixels;
  pixels.width = request.I32();
  pixels.height = request.I32();
  pixels.stride = request.U64();
  pixels.bgra = request.U8() != 0;
  const int quality = request.I32();
  WebpChunks chunks;
  chunks.icc_profile = request.Bytes();
  chunks.exif = request.Bytes();
  chunks.xmp = request.Bytes();
  // Comes before the allocation below, whose size follows from these fields.
  RequireWebpSize(pixels.width, pixels.height);
  // In huge pages where the system has them: faulting a large picture in 4 KiB at a time
  // costs more than its coding's first steps.
  const std::size_t bytes = pixels.stride * static_cast<std::size_t>(std::max(pixels.height, 0));
  const ZeroedMemory samples(bytes);
  ReadInput(std::span(static_cast<std::uint8_t*>(samples.data()), bytes));
  pixels.data = static_cast<const std::uint8_t*>(samples.data());
  const CancellationToken never;  // the codec kills the worker instead
  // With a token that is never set, the encoding either completes or throws, so its answer is not
  // looked at.
  EncodeWebp(pixels, quality, chunks, data, never);
  // The file has already gone out through `data`, which leaves nothing for the result.
  return {};
}

}  // namespace

std::optional<LoadedPicture> DecodeHeifInWorker(const ByteSource& file, const std::string& file_name,
                                                const PhotoHeader& header, const CancellationToken& cancel,
                                                std::size_t& worker_peak_bytes) {
  LoadedPicture loaded;
  try {
    // Memory for the whole photo is taken before the worker is started, so that a photo too large
    // for it fails early, with an error that names the file.
    loaded.picture = Picture(header.width, header.height);
    if (header.has_alpha && !FillAlphaPlane(loaded.extras.alpha, header.width, header.height, cancel))
      return std::nullopt;
  } catch (const std::bad_alloc&) {
    throw LoadError(file_name, NoMemoryForPixels(header.width, header.height));
  }
  MessageWriter request;
  // The task's number comes first because ServeWorkerTask chooses by it; the other fields keep the
  // order in which ServeDecodeHeif reads them.
  request.U8(static_cast<std::uint8_t>(WorkerTask::DecodeHeif));
  request.Text(file_name);
  request.I32(header.width);
  request.I32(header.height);
  request.U8(header.has_alpha ? 1 : 0);
  WorkerJob job;
  job.request = request.Take();
  // The file goes over whole; reading it fails here as it would have in this process.
  job.attached_bytes = file.size();
  job.attach = [&file](std::span<std::uint8_t> into) { file.ReadAt(0, into); };
  job.name = "the HEIF decoder";
  job.failure = [&file_name](const std::string& words) { return LoadError(file_name, words); };
  const std::optional<WorkerResult> result =
      RunInWorker(job, [&loaded](std::span<const std::uint8_t> strip) { TakeStrip(strip, loaded); }, cancel);
  // A stop drops the picture with whatever strips had arrived. The caller's peak is then left as
  // it was.
  if (!result) return std::nullopt;
  worker_peak_bytes = result->peak_bytes;
  MessageReader reply(result->bytes);
  // Fills every field but the alpha, so the plane the strips were copied into stays as it is.
  ReadExtras(reply, loaded.extras);
  return loaded;
}

bool EncodeWebpInWorker(const Picture& picture, const std::uint8_t* alpha, int quality, const WebpChunks& chunks,
                        const ByteSink& write, const CancellationToken& cancel, std::size_t& worker_peak_bytes) {
  // Refused here already, before a worker is started and the samples are sent to it.
  RequireWebpSize(picture.width(), picture.height());
  // With alpha the samples are made four bytes a pixel on their way, so a width of 4000 gives
  // 16000 bytes a row. Without it the picture's own rows go over as they are, any padding
  // included.
  const std::size_t stride = alpha ? 4 * static_cast<std::size_t>(picture.width()) : picture.bytes_per_line();
  MessageWriter request;
  request.U8(static_cast<std::uint8_t>(WorkerTask::EncodeWebp));
  request.I32(picture.width());
  request.I32(picture.height());
  request.U64(stride);
  request.U8(alpha ? 1 : 0);
  request.I32(quality);
  request.Bytes(chunks.icc_profile);
  request.Bytes(chunks.exif);
  request.Bytes(chunks.xmp);
  WorkerJob job;
  job.request = request.Take();
  job.input_bytes = stride * static_cast<std::uint64_t>(picture.height());
  // Pieces are made as they are asked for, so this process never holds a whole interleaved copy.
  // The lambda refers to this function's variables, which outlive the call of RunInWorker.
  job.input = [&](std::uint64_t at, std::span<std::uint8_t> piece) { SamplesPiece(picture, alpha, stride, at, piece); };
  job.name = "the WebP encoder";
  job.failure = [](const std::string& words) { return Error(words); };
  // `write` gets the file's bytes as the worker sends them, so on a stop it may have had a part of
  // the file, which the caller must discard.
  const std::optional<WorkerResult> result = RunInWorker(job, write, cancel);
  if (!result) return false;
  worker_peak_bytes = result->peak_bytes;
  return true;
}

std::vector<std::uint8_t> ServeWorkerTask(MessageReader& request, const ByteSink& data) {
  // Reading the number moves the reader on to the task's own fields. A number that matches no case
  // falls through to the throw.
  switch (static_cast<WorkerTask>(request.U8())) {
    case WorkerTask::DecodeHeif: return ServeDecodeHeif(request, data);
    case WorkerTask::EncodeWebp: return ServeEncodeWebp(request, data);
  }
  throw Error("the photo worker was asked for a task it does not know");
}

}  // namespace orvex::vips_codec
