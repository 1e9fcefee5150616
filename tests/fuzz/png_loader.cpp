// The image decoder on any bytes (seeded with PNG files): a texture or an error text, never a
// crash, a partial texture or a size beyond the decoder's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/render/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto image = engine::decodeImage({data, size});
  if (image.ok()) {
    const auto& t = **image;
    if (t.width() <= 0 || t.height() <= 0 || t.width() > engine::kMaxImageSide || t.height() > engine::kMaxImageSide)
      std::abort();
  } else if (image.error().empty()) {
    std::abort();
  }
  return 0;
}
