#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace orvex {

// A file written under a temporary name in the directory of its final path and renamed
// over that path only once complete, so that an existing file is replaced whole or not at
// all, and a reader never sees a torn one. The rename replaces whatever entry the final
// path names: a symbolic link there is replaced itself, never written through, so a link
// planted in a shared folder cannot make the result overwrite another file. Every failure
// throws orvex::Error "Cannot save "<path>": <the system's reason>"; a file dropped
// without Commit() takes its temporary file with it.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  void Write(std::span<const std::uint8_t> bytes);
  void Commit();

  // Whether a file can be created where `path` would be written: creates and removes a
  // temporary file there, so that a job whose result cannot be saved is refused before
  // its work rather than after. Throws the error saving would throw.
  static void CheckCreatable(const std::string& path);

 private:
  std::string path_;
  std::string temporary_;
  int descriptor_ = -1;
  bool committed_ = false;
};

}  // namespace orvex
