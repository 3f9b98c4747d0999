#include "scrambled.h"

namespace imagelib {

bool DecipherStoredImageHead(std::vector<uint8_t>& bytes) {
  (void)bytes;
  return false;  // wired to the card-image cipher of app/common
}

}  // namespace imagelib
