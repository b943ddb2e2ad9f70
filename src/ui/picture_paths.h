#pragma once

#include <QString>
#include <QStringList>

namespace orvex::ui {

// What a list of files and folders from outside the window (dropped, or named on the
// command line) holds for the job list.
struct PicturePaths {
  QStringList pictures;  // absolute paths, in the order given; a folder's in name order
  QStringList refused;   // the files named that are not pictures Orvex reads
};

// Each file named is taken when io/ reads it as a picture; each folder gives the pictures
// directly inside it (no subfolder is searched, and a folder's other files are passed
// over without a word: a folder of photos often holds notes and sidecar files). Relative
// paths are taken from the working directory.
PicturePaths FindPictures(const QStringList& paths);

}  // namespace orvex::ui
