#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include "io/picture.h"

template <typename T>
class QFutureWatcher;

namespace orvex::ui {

struct PreviewRequest {
  std::string source_path;
  std::string result_path;  // empty: the job has no result yet
  QSize bound;              // the reduced size asked for; empty: every pixel
  // The source's every pixel is handed back too, for the preview of the settings: the
  // photo is decoded once for both.
  bool keep_source_pixels = false;
};

struct PreviewPictures {
  PreviewRequest request;
  QImage source;    // null when it could not be loaded
  QImage result;    // null without a result or when it could not be loaded
  QSize full_size;  // the source's size in its file
  std::shared_ptr<const Picture> source_pixels;  // when kept: the source as decoded
  QString problem;  // why a picture is missing
};

// Loads a job's source and result for the preview on a thread of its own: a 12 MP decode
// must never hold up the window. One load runs at a time and only the latest request is
// answered, so stepping quickly through the list decodes the jobs left behind at most
// once, and never delivers them.
class PreviewLoader final : public QObject {
  Q_OBJECT

 public:
  explicit PreviewLoader(QObject* parent = nullptr);
  // Waits for a load in progress: its thread reads files this object's owner may remove.
  ~PreviewLoader() override;

  void Load(PreviewRequest request);
  [[nodiscard]] bool IsLoading() const { return loading_ != nullptr; }

 signals:
  void Loaded(const orvex::ui::PreviewPictures& pictures);

 private:
  void Start(PreviewRequest request);
  void OnFinished();

  QThreadPool pool_;
  QFutureWatcher<PreviewPictures>* loading_ = nullptr;
  std::optional<PreviewRequest> next_;
};

}  // namespace orvex::ui

Q_DECLARE_METATYPE(orvex::ui::PreviewPictures)
