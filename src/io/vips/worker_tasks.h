#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/byte_source.h"
#include "io/photo_codec.h"
#include "io/vips/webp_encoder.h"
#include "io/vips/worker_messages.h"

namespace orvex::vips_codec {

// The tasks of the photo worker (photo_worker.h): each one's request as the codec writes
// it and the worker reads it, its shared memory, and its result.

// Decodes the HEIF photo `file`, named `file_name`, whose header this process read as
// `header`, in the worker, which sends the photo strip by strip into the picture
// returned. Nothing when `cancel` is set before the end. Throws the orvex::Error the
// decoding in this process would throw (LoadError naming the file); a worker that crashes
// is a LoadError saying so.
// Sets `worker_peak_bytes` to the worker's resident peak.
std::optional<LoadedPicture> DecodeHeifInWorker(const ByteSource& file, const std::string& file_name,
                                                const PhotoHeader& header, const CancellationToken& cancel,
                                                std::size_t& worker_peak_bytes);

// Encodes `picture` and `alpha` (one byte a pixel; null for an opaque picture) as
// EncodeWebp does, in the worker, handing the file to `write` as it comes. False when
// `cancel` is set before the end. Throws the orvex::Error EncodeWebp would throw; a
// worker that crashes is an Error saying so.
bool EncodeWebpInWorker(const Picture& picture, const std::uint8_t* alpha, int quality, const WebpChunks& chunks,
                        const ByteSink& write, const CancellationToken& cancel, std::size_t& worker_peak_bytes);

// The worker's side: does the task `request` names (read past the protocol), reading what
// it is given from its input, handing its output to `data` as it comes (a photo's strips,
// a file's pieces), and returns the task's result.
std::vector<std::uint8_t> ServeWorkerTask(MessageReader& request, const ByteSink& data);

}  // namespace orvex::vips_codec
