#pragma once
// The image file store for painted bikes: PNG (or JPEG) files in the "Texture2dSaved" folder of
// the data folder.
//
// The folder must resolve inside the data folder: a folder that is a link leading elsewhere is
// refused for reads and writes (with a warning). Every name given here must be a plain file name ("userBike3",
// "pic.jpg"): no '/', '\\' or NUL, not empty, not "." or "..". Any other name is refused: Save reports failure, Get
// returns nothing and Remove does nothing, so no name can reach outside the folder. Saving writes a temporary file
// beside the target, flushes it and renames it over the target, so a failed or interrupted save leaves the old file as
// it was. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/render/texture.h"

namespace Pelmar {

enum class Texture2DSaverType { PNG = 0, JPG = 1 };

class Texture2DSaver {
 public:
  /// Files larger than this, or images claiming a side beyond kMaxSide, are refused before
  /// their body is read or decoded (a painting is 512 x 512, well under 2 MiB even as PNG).
  static constexpr uint64_t kMaxFileBytes = uint64_t(8) << 20;
  static constexpr int kMaxSide = 4096;

  /// The folder path (data folder + "/Texture2dSaved/"), with a trailing separator.
  static std::string Folder();
  /// ".jpg" for JPG, else ".png".
  static std::string EndF(Texture2DSaverType type);
  /// The name used on disk: `filename` + ".png" when it has no '.', else unchanged; `type` is
  /// JPG for a ".jpg" ending (any case), else PNG.
  static std::string FileName(std::string_view filename, Texture2DSaverType& type);
  static std::string FileName(std::string_view filename);

  /// Encodes `t` (JPEG quality 75 for ".jpg", else PNG) and writes it atomically. With no name a
  /// new GUID is used. Returns the file name written, or why not (unsafe name, folder or disk
  /// failure, encoder failure; also logged as a warning); the old file is then untouched.
  static engine::Result<std::string> Save(const engine::Texture& t, std::optional<std::string_view> filename);
  /// Deletes the file when it exists.
  static void Remove(std::string_view filename);
  /// A new texture decoded from the file (the image's own size), or nothing when the file is
  /// missing, or (logged as a warning) when a folder, link, FIFO or device stands in its place,
  /// it is too large, unreadable or not a decodable image, or the folder leads outside the data
  /// folder.
  static std::shared_ptr<engine::Texture> Get(std::string_view filename);
  /// Get for several names at once, the files read and decoded in parallel; entry i belongs to
  /// names[i]. Warnings are logged on the calling thread.
  static std::vector<std::shared_ptr<engine::Texture>> GetAll(const std::vector<std::string>& names);
};

}  // namespace Pelmar

/// Side of a bike's paint texture, in pixels.
inline constexpr int kPaintTextureSize = 512;
/// The image name of a bike: "userBike" + catalogue index.
std::string paintImageName(int bikeID);
/// Fills `t2d` from the stored image `name`, or with transparent white when there is none or it
/// is not t2d's size (logged); then uploads it.
void loadPaintTexture(engine::Texture& t2d, std::string_view name);
/// The same with the stored image already read (nullptr: none).
void loadPaintTexture(engine::Texture& t2d, std::string_view name, const std::shared_ptr<engine::Texture>& stored);
