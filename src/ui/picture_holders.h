#pragma once

#include <memory>

#include "io/picture.h"

namespace orvex::ui {

// The two picture holders of the batch: the source picture and the result picture of
// the image processed last. Nothing shows them; they only keep the pictures.
struct Timmorig {
  static constexpr const char* kCaption = "Immagine Originale";
  std::shared_ptr<const Picture> sorgente;
};

struct Timmfina {
  static constexpr const char* kCaption = "Immagine Finale";
  std::shared_ptr<const Picture> destinazione;
};

}  // namespace orvex::ui
