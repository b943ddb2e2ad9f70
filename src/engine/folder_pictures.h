#pragma once

#include <string>
#include <vector>

namespace orvex {

// What a folder named as an image stands for, the same in every front end: the regular
// files directly inside it (links followed; hidden files and sub-folders left out), in
// the byte order of their names, which is the same on every machine and so lets the
// processes of a cluster share a folder by position. The results of the folder's own
// pictures from an earlier run are left out too, and counted.
struct FolderEntries {
  std::vector<std::string> files;  // the folder's name joined with each file's
  std::size_t results_left_out = 0;
};

// Throws orvex::Error naming the folder when it cannot be read.
FolderEntries ReadFolder(const std::string& folder);

// Whether `path` names a folder (links followed).
bool IsFolder(const std::string& path);

// The log lines for what a folder's reading passes over.
std::string ResultsLeftOutMessage(std::size_t count, const std::string& folder);
std::string NotAPictureMessage(const std::string& file);

}  // namespace orvex
