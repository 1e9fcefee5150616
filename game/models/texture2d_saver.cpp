#include "game/models/texture2d_saver.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <future>

#include "engine/core/core.h"
#include "engine/render/image_file.h"

namespace Pelmar {
namespace {

constexpr std::string_view kFolderName = "Texture2dSaved";

std::filesystem::path folderPath() { return engine::files::dataDir() / std::string(kFolderName); }

// The checked full path of a name, or nothing for a name that could leave the folder.
std::optional<std::filesystem::path> checkedPath(std::string_view filename, std::string* diskName = nullptr,
                                                 Texture2DSaverType* type = nullptr) {
  if (!engine::files::isSafeFileName(filename)) return std::nullopt;
  Texture2DSaverType t = Texture2DSaverType::PNG;
  std::string name = Texture2DSaver::FileName(filename, t);
  auto path = engine::files::safePath(folderPath(), name);
  if (!path) return std::nullopt;
  if (diskName) *diskName = name;
  if (type) *type = t;
  return path;
}

}  // namespace

std::string Texture2DSaver::Folder() { return folderPath().string() + "/"; }

std::string Texture2DSaver::EndF(Texture2DSaverType type) { return type == Texture2DSaverType::JPG ? ".jpg" : ".png"; }

std::string Texture2DSaver::FileName(std::string_view filename, Texture2DSaverType& type) {
  type = Texture2DSaverType::PNG;
  size_t dot = filename.rfind('.');
  if (dot == std::string_view::npos) return std::string(filename) + ".png";
  std::string ext(filename.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".jpg") type = Texture2DSaverType::JPG;
  return std::string(filename);
}

std::string Texture2DSaver::FileName(std::string_view filename) {
  Texture2DSaverType type = Texture2DSaverType::PNG;
  return FileName(filename, type);
}

std::optional<std::string> Texture2DSaver::Save(const engine::Texture& t, std::optional<std::string_view> filename,
                                                std::string* error) {
  auto fail = [&](std::string why) -> std::optional<std::string> {
    engine::log::warning("Texture2DSaver: {}", why);
    if (error) *error = std::move(why);
    return std::nullopt;
  };
  std::string guid;
  if (!filename) {
    guid = engine::newGuid();
    filename = guid;
  }
  std::string name;
  Texture2DSaverType type = Texture2DSaverType::PNG;
  auto path = checkedPath(*filename, &name, &type);
  if (!path) return fail("refused the file name \"" + std::string(*filename) + "\"");
  std::vector<uint8_t> bytes = type == Texture2DSaverType::JPG ? engine::encodeJpeg(t, 75) : engine::encodePng(t);
  if (bytes.empty()) return fail("could not encode " + name);
  std::error_code ec;
  std::filesystem::create_directories(folderPath(), ec);
  if (ec) return fail("cannot make the folder " + folderPath().string() + ": " + ec.message());
  std::string why;
  if (!engine::files::writeAtomic(*path, bytes, &why)) return fail(why);
  return name;
}

void Texture2DSaver::Remove(std::string_view filename) {
  auto path = checkedPath(filename);
  if (!path) return;
  std::error_code ec;
  std::filesystem::remove(*path, ec);
}

namespace {

// Reads and decodes one file; safe on any thread (it logs nothing, the reason goes to `why`).
std::shared_ptr<engine::Texture> readImage(const std::filesystem::path& path, std::string& why) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  auto bytes = engine::files::readAll(path, &why);
  if (!bytes) {
    why = "cannot read " + path.string() + ": " + why;
    return nullptr;
  }
  engine::ImageResult image = engine::decodeImage(*bytes);
  if (!image) {
    why = path.string() + " is not a readable image: " + image.error;
    return nullptr;
  }
  return image.texture;
}

}  // namespace

std::shared_ptr<engine::Texture> Texture2DSaver::Get(std::string_view filename) {
  auto path = checkedPath(filename);
  if (!path) return nullptr;
  std::string why;
  auto t = readImage(*path, why);
  if (!why.empty()) engine::log::warning("Texture2DSaver: {}", why);
  return t;
}

std::vector<std::shared_ptr<engine::Texture>> Texture2DSaver::GetAll(const std::vector<std::string>& names) {
  struct Job {
    std::future<std::shared_ptr<engine::Texture>> result;
    std::string why;
  };
  std::vector<Job> jobs(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    auto path = checkedPath(names[i]);
    if (!path) continue;
    jobs[i].result = std::async(std::launch::async, [p = *path, &why = jobs[i].why] { return readImage(p, why); });
  }
  std::vector<std::shared_ptr<engine::Texture>> out(names.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].result.valid()) out[i] = jobs[i].result.get();
    if (!jobs[i].why.empty()) engine::log::warning("Texture2DSaver: {}", jobs[i].why);
  }
  return out;
}

}  // namespace Pelmar

std::string paintImageName(int bikeID) { return fmt::format("userBike{}", bikeID); }

void loadPaintTexture(engine::Texture& t2d, std::string_view name) {
  loadPaintTexture(t2d, name, Pelmar::Texture2DSaver::Get(name));
}

void loadPaintTexture(engine::Texture& t2d, std::string_view name, const std::shared_ptr<engine::Texture>& stored) {
  static const engine::Color32 kBlank{255, 255, 255, 0};
  auto dst = t2d.editPixels32();
  if (stored && stored->width() == t2d.width() && stored->height() == t2d.height()) {
    auto src = stored->pixels32();
    std::copy(src.begin(), src.end(), dst.begin());
  } else {
    if (stored)
      engine::log::warning("{} is {}x{}, not {}x{}: shown unpainted", name, stored->width(), stored->height(),
                           t2d.width(), t2d.height());
    std::fill(dst.begin(), dst.end(), kBlank);
  }
  t2d.apply();
}
