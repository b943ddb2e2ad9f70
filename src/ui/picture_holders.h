#pragma once

#include "planes/picture.h"

namespace orvex::ui {

// The two picture holders of the batch: the source picture and the result picture of
// the image processed last. Nothing shows them; they only keep the pictures.
struct Timmorig {
  static constexpr const char* kCaption = "Immagine Originale";
  Picture sorgente;
};

struct Timmfina {
  static constexpr const char* kCaption = "Immagine Finale";
  Picture destinazione;
};

}  // namespace orvex::ui
