/*
 * Sorts the given paths into pictures, refused files and log lines in a single pass that keeps
 * their order; what lies inside a folder goes to the pictures or the log lines, not to the refused
 * files.
 */
#include "ui/picture_paths.h"

#include <QFileInfo>

#include "engine/folder_pictures.h"
#include "io/picture_file.h"
#include "support/error.h"

namespace orvex::ui {

PicturePaths FindPictures(const QStringList& paths) {
  PicturePaths found;
  for (const QString& path : paths) {
    const QFileInfo info(path);
    // The path as a job will name the file, so that the file tested is the file loaded.
    const std::string absolute = info.absoluteFilePath().toStdString();
    if (!info.isDir()) {
      (IsReadablePicture(absolute) ? found.pictures : found.refused).append(QString::fromStdString(absolute));
      continue;
    }
    // An Error from one folder becomes a log line and the loop goes on with the next path; what
    // was appended before it stays.
    try {
      const FolderEntries entries = ReadFolder(absolute);
      if (entries.results_left_out > 0)
        found.passed_over.append(QString::fromStdString(ResultsLeftOutMessage(entries.results_left_out, absolute)));
      for (const std::string& file : entries.files) {
        if (IsReadablePicture(file)) found.pictures.append(QString::fromStdString(file));
        else found.passed_over.append(QString::fromStdString(NotAPictureMessage(file)));
      }
    } catch (const Error& e) {
      found.passed_over.append(QString::fromUtf8(e.what()));
    }
  }
  return found;
}

}  // namespace orvex::ui
