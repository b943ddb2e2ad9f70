#include "engine/source_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>

#include "engine/name_limit.h"
#include "support/error.h"
#include "support/system_error_text.h"

namespace orvex {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRecordEnd = ".source";
// A record's name past its folder's limit keeps this much of the result's name, then a
// hash of the whole name: "." + kept + "." + 16 hex digits + kRecordEnd.
constexpr std::size_t kHashedNameOverhead = 1 + 1 + 16 + kRecordEnd.size();

std::string FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// FNV-1a: the same on every machine and in every build, so that a copied folder's records
// keep their names.
std::string NameHash(const std::string& name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) text[static_cast<std::size_t>(i)] = kDigits[hash & 15];
  return text;
}

std::string AbsoluteSource(const std::string& source) {
  std::error_code error;
  const fs::path absolute = fs::absolute(source, error);
  return (error ? fs::path(source) : absolute).lexically_normal().string();
}

// Reads the whole small file at `path`; nothing when it cannot be opened.
std::optional<std::string> ReadSmallFile(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(descriptor);
  return text;
}

[[noreturn]] void FailRecord(const std::string& result_path, int error) {
  throw Error("Cannot save \"" + result_path + "\": cannot record its source beside it (" + SystemErrorText(error) +
              ")");
}

// The record's content, complete, in a fresh hidden file of the folder; its path.
std::string WriteTemporaryRecord(const std::string& result_path, const std::string& content) {
  thread_local std::mt19937_64 random(std::random_device{}());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = FolderOf(result_path) + "/.orvex-record-" + std::to_string(random() % 1000000000000);
    const int descriptor = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor < 0) {
      if (errno == EEXIST) continue;
      FailRecord(result_path, errno);
    }
    std::size_t done = 0;
    int error = 0;
    while (done < content.size() && error == 0) {
      const ssize_t n = ::write(descriptor, content.data() + done, content.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      else done += static_cast<std::size_t>(n);
    }
    if (::close(descriptor) != 0 && error == 0) error = errno;
    if (error != 0) {
      ::unlink(name.c_str());
      FailRecord(result_path, error);
    }
    return name;
  }
  FailRecord(result_path, EEXIST);
}

}  // namespace

std::string SourceRecordPath(const std::string& result_path) {
  const fs::path path(result_path);
  const std::string name = path.filename().string();
  const std::size_t longest = LongestNameIn(FolderOf(result_path));
  std::string record = ".";
  if (name.size() + 1 + kRecordEnd.size() <= longest || longest <= kHashedNameOverhead) {
    record.append(name);
  } else {
    record.append(name, 0, longest - kHashedNameOverhead);
    record.append(".").append(NameHash(name));
  }
  record.append(kRecordEnd);
  return (path.parent_path() / record).string();
}

std::optional<std::string> RecordedSource(const std::string& result_path) {
  std::optional<std::string> text = ReadSmallFile(SourceRecordPath(result_path));
  if (text && text->ends_with('\n')) text->pop_back();
  return text;
}

bool IsSameSource(const std::string& recorded, const std::string& source) {
  if (recorded == AbsoluteSource(source)) return true;
  // The same file reached by another path: a folder mounted elsewhere, a link.
  struct stat recorded_file {};
  struct stat source_file {};
  return ::stat(recorded.c_str(), &recorded_file) == 0 && ::stat(source.c_str(), &source_file) == 0 &&
         recorded_file.st_dev == source_file.st_dev && recorded_file.st_ino == source_file.st_ino;
}

ResultClaim::~ResultClaim() {
  if (!written_.empty()) ::unlink(written_.c_str());
}

std::optional<std::string> ResultClaim::Take(const std::string& result_path, const std::string& source) {
  const std::string record = SourceRecordPath(result_path);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const std::optional<std::string> recorded = RecordedSource(result_path)) {
      if (IsSameSource(*recorded, source)) return std::nullopt;
      return recorded;
    }
    const std::string temporary = WriteTemporaryRecord(result_path, AbsoluteSource(source) + "\n");
    // link, not rename: it never replaces a record another process wrote in between.
    const int linked = ::link(temporary.c_str(), record.c_str());
    const int error = errno;
    ::unlink(temporary.c_str());
    if (linked == 0) {
      written_ = record;
      return std::nullopt;
    }
    if (error != EEXIST) FailRecord(result_path, error);
    // Another process recorded its source first: read whose it is.
  }
  return std::nullopt;
}

}  // namespace orvex
