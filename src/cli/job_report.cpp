#include "cli/job_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <cstdio>
#include <random>

#include "appearance/engine_table.h"
#include "engine/result_format.h"
#include "engine/text_tables.h"
#include "support/error.h"
#include "support/system_error_text.h"

namespace orvex::cli {
namespace {

// The length of the UTF-8 sequence at the start of `text`, or 0 when it is not one
// (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return 0;
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
    return 0;
  return length;
}

std::string Number(double value, const char* format) {
  char text[40];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// The shortest decimal that reads back as the same float.
std::string ShortestFloat(float value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : "null";
}

std::string_view StatusWord(JobStatus status) {
  switch (status) {
    case JobStatus::Saved: return "saved";
    case JobStatus::Skipped: return "skipped";
    case JobStatus::Failed: return "failed";
    case JobStatus::Cancelled: return "cancelled";
  }
  return "failed";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const std::size_t length = Utf8SequenceLength(text.substr(i));
    char escape[8];
    if (length == 0) {
      std::snprintf(escape, sizeof escape, "\\udc%02x", c);
      json += escape;
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20) {
      std::snprintf(escape, sizeof escape, "\\u%04x", c);
      json += escape;
    } else {
      json.append(text.substr(i, length));
    }
    i += length;
  }
  return json + "\"";
}

std::string ReportLine(const ReportEntry& entry) {
  const ImageJob& job = entry.job;
  const JobOutcome& outcome = entry.outcome;
  const bool subsampled = job.SubsetMode == SubsetMode::Subsampled;
  const bool sign = job.Shape == Shape::Sign || job.InverseSlope == 0.0f;
  std::string line = "{\"position\":" + std::to_string(entry.position);
  line += ",\"source\":" + JsonString(job.FileName);
  // A result only where there is one: saved now, or found in place.
  const bool has_result = (outcome.status == JobStatus::Saved || outcome.status == JobStatus::Skipped) &&
                          !outcome.result_path.empty();
  line += ",\"result\":" + (has_result ? JsonString(outcome.result_path) : std::string("null"));
  line += ",\"status\":\"" + std::string(StatusWord(outcome.status)) + "\"";
  line += ",\"error\":" + (outcome.status == JobStatus::Failed ? JsonString(outcome.message) : std::string("null"));
  line += ",\"subset\":\"" + std::string(subsampled ? "subsampled" : "full") + "\"";
  line += ",\"factor\":" + (subsampled ? std::to_string(job.SubFactor) : std::string("null"));
  line += ",\"shape\":\"" + std::string(sign ? "sign" : "slope") + "\"";
  line += ",\"slope\":" + (sign ? std::string("null") : Number(1.0 / static_cast<double>(job.InverseSlope), "%.6g"));
  line += ",\"scaling\":\"" + std::string(ScalingWords[static_cast<std::size_t>(job.Scaling)]) + "\"";
  line += ",\"alfa\":" + ShortestFloat(job.Alfa);
  line += ",\"keep_gray\":" + std::string(job.KeepOriginalGray ? "true" : "false");
  line += ",\"format\":\"" + std::string(ResultFormatWord(job.ResultFormat)) + "\"";
  line += ",\"quality\":" + std::to_string(job.Quality);
  line += ",\"engine\":\"" + std::string(AppearanceEngineName(outcome.engine)) + "\"";
  line += ",\"seconds\":" + Number(outcome.seconds, "%.3f");
  line += ",\"peak_memory_bytes\":" + (outcome.peak_bytes ? std::to_string(*outcome.peak_bytes) : std::string("null"));
  line += ",\"shard\":" + (entry.shard ? "\"" + std::to_string(entry.shard->index) + "/" +
                                             std::to_string(entry.shard->count) + "\""
                                       : std::string("null"));
  return line + "}";
}

JobReportFile::JobReportFile(const std::string& path) : path_(path) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
    return;
  }
  // Its folder is made as --output-dir's is: a cluster's tasks name one that is new.
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  std::error_code error;
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) {
    std::error_code ignored;
    if (std::filesystem::exists(folder, ignored))
      throw Error("Cannot write the report \"" + path + "\": \"" + folder.string() + "\" is not a folder");
    throw Error("Cannot write the report \"" + path + "\": its folder \"" + folder.string() +
                "\" is missing and cannot be created (" + SystemErrorText(error.value()) + ")");
  }
  // Replaced, never emptied: the new report is created under a hidden name and renamed
  // over the old one at once, as results are. Another name of the old file (a link, or a
  // file the name was mistaken for) keeps its content, and a link planted at the name is
  // replaced rather than written through.
  const std::string folder_name = folder.empty() ? std::string(".") : folder.string();
  std::mt19937_64 random(std::random_device{}());
  std::string temporary;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary = folder_name + "/." + std::filesystem::path(path).filename().string().substr(0, 200) + "." +
                std::to_string(random() % 1000000000);
    fd_ = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) throw Error("Cannot write the report \"" + path + "\": " + SystemErrorText(errno));
  owned_ = true;
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    throw Error("Cannot write the report \"" + path + "\": " + SystemErrorText(error));
  }
}

JobReportFile::~JobReportFile() {
  if (owned_) ::close(fd_);
}

void JobReportFile::Write(const ReportEntry& entry) {
  const std::string line = ReportLine(entry) + "\n";
  // Standard output is written unbuffered here, so the report's lines cannot interleave
  // with anything still held in a stream's buffer.
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0)
      throw Error("Cannot write the report \"" + (path_ == "-" ? std::string("standard output") : path_) +
                  "\": " + SystemErrorText(errno));
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace orvex::cli
