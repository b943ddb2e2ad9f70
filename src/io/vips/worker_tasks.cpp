#include "io/vips/worker_tasks.h"

#include <new>

#include "io/load_error.h"
#include "io/shared_memory.h"
#include "io/vips/photo_worker.h"
#include "io/vips/vips_decoder.h"

namespace orvex::vips_codec {
namespace {

std::size_t PixelsOf(int width, int height) {
  return static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// The task's `index`th piece of shared memory, in the worker.
SharedMemory WorkerMemory(int index, std::size_t bytes, bool writable) {
  return SharedMemory::Map(UniqueFd(kFirstMemoryFd + index), bytes, writable);
}

// Memory: the file (read), the picture, and with alpha the alpha plane (written).
std::vector<std::uint8_t> ServeDecodeHeif(MessageReader& request) {
  const std::string file_name = request.Text();
  const int width = request.I32();
  const int height = request.I32();
  const bool has_alpha = request.U8() != 0;
  const std::uint64_t file_bytes = request.U64();
  const SharedMemory file = WorkerMemory(0, file_bytes, false);
  Picture picture(width, height, WorkerMemory(1, Picture::BytesFor(width, height), true));
  const SharedMemory alpha = has_alpha ? WorkerMemory(2, PixelsOf(width, height), true) : SharedMemory();

  VipsPhotoDecoder decoder(std::make_shared<const MemorySource>(std::span(file.data(), file.size())),
                           PictureFormat::Heif, file_name);
  const PhotoHeader& header = decoder.header();
  if (header.width != width || header.height != height || header.has_alpha != has_alpha)
    throw LoadError(file_name, "its header read differently the second time");
  PictureExtras extras;
  const CancellationToken never;  // the codec kills the worker instead
  decoder.DecodeInto(picture, alpha.data(), extras, never);
  MessageWriter result;
  WriteExtras(result, extras);
  return result.Take();
}

// Memory: the interleaved samples (read).
std::vector<std::uint8_t> ServeEncodeWebp(MessageReader& request, const ByteSink& written) {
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
  const SharedMemory samples = WorkerMemory(0, pixels.stride * static_cast<std::size_t>(pixels.height), false);
  pixels.data = samples.data();
  const CancellationToken never;
  EncodeWebp(pixels, quality, chunks, written, never);
  return {};
}

}  // namespace

std::optional<LoadedPicture> DecodeHeifInWorker(const ByteSource& file, const std::string& file_name,
                                                const PhotoHeader& header, const CancellationToken& cancel,
                                                std::size_t& worker_peak_bytes) {
  if (cancel.IsCancelled()) return std::nullopt;
  // The file goes over whole; reading it fails here as it would have in this process.
  SharedMemory bytes = SharedMemory::Create(file.size());
  file.ReadAt(0, std::span(bytes.data(), bytes.size()));
  SharedMemory picture;
  SharedMemory alpha;
  try {
    picture = SharedMemory::Create(Picture::BytesFor(header.width, header.height));
    if (header.has_alpha) alpha = SharedMemory::Create(PixelsOf(header.width, header.height));
  } catch (const std::bad_alloc&) {
    throw LoadError(file_name, NoMemoryForPixels(header.width, header.height));
  }

  MessageWriter request;
  request.U8(static_cast<std::uint8_t>(WorkerTask::DecodeHeif));
  request.Text(file_name);
  request.I32(header.width);
  request.I32(header.height);
  request.U8(header.has_alpha ? 1 : 0);
  request.U64(file.size());
  WorkerJob job{request.Take(), {&bytes, &picture}, "the HEIF decoder",
                [&file_name](const std::string& words) { return LoadError(file_name, words); }};
  if (header.has_alpha) job.memory.push_back(&alpha);
  const std::optional<WorkerResult> result = RunInWorker(job, nullptr, cancel);
  if (!result) return std::nullopt;
  worker_peak_bytes = result->peak_bytes;

  LoadedPicture loaded;
  MessageReader reply(result->bytes);
  ReadExtras(reply, loaded.extras);
  bytes = SharedMemory();
  picture.CloseFile();
  loaded.picture = Picture(header.width, header.height, std::move(picture));
  if (header.has_alpha) loaded.extras.alpha.assign(alpha.data(), alpha.data() + alpha.size());
  return loaded;
}

bool EncodeWebpInWorker(const Picture& picture, const std::uint8_t* alpha, int quality, const WebpChunks& chunks,
                        const ByteSink& write, const CancellationToken& cancel, std::size_t& worker_peak_bytes) {
  RequireWebpSize(picture.width(), picture.height());
  if (cancel.IsCancelled()) return false;
  SharedMemory samples = SharedMemory::Create(InterleavedBytes(picture, alpha != nullptr));
  const InterleavedPixels pixels = Interleave(picture, alpha, samples.data());

  MessageWriter request;
  request.U8(static_cast<std::uint8_t>(WorkerTask::EncodeWebp));
  request.I32(pixels.width);
  request.I32(pixels.height);
  request.U64(pixels.stride);
  request.U8(pixels.bgra ? 1 : 0);
  request.I32(quality);
  request.Bytes(chunks.icc_profile);
  request.Bytes(chunks.exif);
  request.Bytes(chunks.xmp);
  const WorkerJob job{request.Take(), {&samples}, "the WebP encoder",
                      [](const std::string& words) { return Error(words); }};
  const std::optional<WorkerResult> result = RunInWorker(job, &write, cancel);
  if (!result) return false;
  worker_peak_bytes = result->peak_bytes;
  return true;
}

std::vector<std::uint8_t> ServeWorkerTask(MessageReader& request, const ByteSink& written) {
  switch (static_cast<WorkerTask>(request.U8())) {
    case WorkerTask::DecodeHeif: return ServeDecodeHeif(request);
    case WorkerTask::EncodeWebp: return ServeEncodeWebp(request, written);
  }
  throw Error("the photo worker was asked for a task it does not know");
}

}  // namespace orvex::vips_codec
