// example_png_check FILE.png: succeeds when the file is a PNG whose pixels are not all one colour
// (the smoke test of every example).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/render/image_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: example_png_check FILE.png\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "example_png_check: %s does not exist\n", argv[1]);
    return 1;
  }
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = engine::decodeImage(bytes);
  if (!image) {
    std::fprintf(stderr, "example_png_check: %s: %s\n", argv[1], image.error().c_str());
    return 1;
  }
  const auto& t = **image;
  const engine::Color first = t.getPixel(0, 0);
  for (int y = 0; y < t.height(); ++y)
    for (int x = 0; x < t.width(); ++x)
      if (!(t.getPixel(x, y) == first)) {
        std::printf("%s: %dx%d, not flat\n", argv[1], t.width(), t.height());
        return 0;
      }
  std::fprintf(stderr, "example_png_check: %s is one flat colour\n", argv[1]);
  return 1;
}
