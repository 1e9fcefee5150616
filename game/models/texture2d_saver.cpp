/*
 * Stores textures as PNG or JPEG files in one folder under the data directory and loads them back
 * as bike paint. Saving, removing and reading all turn a name into a path through checkedPath
 * first. Reading then runs through readImage, which may work on another thread and so hands its
 * failure reason back as text for Get or GetAll to log. The free functions at the end name a
 * bike's image and copy it, or a blank, into an existing texture.
 */
#include "game/models/texture2d_saver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <span>

#include "engine/core/core.h"
#include "engine/render/image_file.h"

namespace Pelmar {
namespace {

constexpr std::string_view kFolderName = "Texture2dSaved";

std::filesystem::path folderPath() { return engine::files::dataDir() / std::string(kFolderName); }

// The full path of a name, unresolved, or nothing for a name that could leave the folder or a
// folder that leads outside the data folder (a symbolic link; logged).
std::optional<std::filesystem::path> checkedPath(std::string_view filename, std::string* diskName = nullptr,
                                                 Texture2DSaverType* type = nullptr) {
  if (!engine::files::isSafeFileName(filename)) return std::nullopt;
  Texture2DSaverType t = Texture2DSaverType::PNG;
  std::string name = Texture2DSaver::FileName(filename, t);
  // Checked a second time because FileName may have appended an ending, which makes it a different
  // name.
  if (!engine::files::isSafeFileName(name)) return std::nullopt;
  if (!engine::files::isInside(engine::files::dataDir(), folderPath())) {
    engine::log::warning("Texture2DSaver: the folder {} leads outside the data folder; refused", folderPath().string());
    return std::nullopt;
  }
  // The outputs are written only on success; after a refusal the caller's variables are unchanged.
  if (diskName) *diskName = name;
  if (type) *type = t;
  return folderPath() / name;
}

}  // namespace

std::string Texture2DSaver::Folder() { return folderPath().string() + "/"; }

std::string Texture2DSaver::EndF(Texture2DSaverType type) { return type == Texture2DSaverType::JPG ? ".jpg" : ".png"; }

// "paint" becomes "paint.png" with type PNG, while "a.JPG" is returned as it is with type JPG.
std::string Texture2DSaver::FileName(std::string_view filename, Texture2DSaverType& type) {
  type = Texture2DSaverType::PNG;
  size_t dot = filename.rfind('.');
  if (dot == std::string_view::npos) return std::string(filename) + ".png";
  // Lowercased for the comparison only; the returned name keeps its original case.
  std::string ext(filename.substr(dot));
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".jpg") type = Texture2DSaverType::JPG;
  return std::string(filename);
}

std::string Texture2DSaver::FileName(std::string_view filename) {
  Texture2DSaverType type = Texture2DSaverType::PNG;
  return FileName(filename, type);
}

engine::Result<std::string> Texture2DSaver::Save(const engine::Texture& t, std::optional<std::string_view> filename) {
  auto fail = [&](std::string why) -> engine::Error {
    engine::log::warning("Texture2DSaver: {}", why);
    return engine::Error{std::move(why)};
  };
  // Declared outside the branch because filename becomes a view into it and is used until the end
  // of the method.
  std::string guid;
  if (!filename) {
    guid = engine::newGuid();
    filename = guid;
  }
  std::string name;
  Texture2DSaverType type = Texture2DSaverType::PNG;
  auto path = checkedPath(*filename, &name, &type);
  if (!path && engine::files::isSafeFileName(*filename))
    return engine::Error{"the folder leads outside the data folder"};  // logged by checkedPath
  if (!path) return fail("refused the file name \"" + std::string(*filename) + "\"");
  std::vector<uint8_t> bytes = type == Texture2DSaverType::JPG ? engine::encodeJpeg(t, 75) : engine::encodePng(t);
  // An empty buffer signals a failed encode. Testing it here means nothing on disk has been
  // touched yet.
  if (bytes.empty()) return fail("could not encode " + name);
  std::error_code ec;
  // A folder that already exists is not an error here.
  std::filesystem::create_directories(folderPath(), ec);
  if (ec) return fail("cannot make the folder " + folderPath().string() + ": " + ec.message());
  if (auto written = engine::files::writeAtomic(*path, bytes); !written) return fail(written.error());
  // Returns the file name with its ending, not the path, so the result can be passed straight to
  // Get or Remove.
  return name;
}

void Texture2DSaver::Remove(std::string_view filename) {
  auto path = checkedPath(filename);
  if (!path) return;
  std::error_code ec;
  // remove returns false when there was no such file, so a change is noted only after an actual
  // deletion.
  if (std::filesystem::remove(*path, ec)) engine::files::noteChange();
}

namespace {

const char* kindOf(const std::filesystem::file_status& st) {
  using std::filesystem::file_type;
  switch (st.type()) {
    case file_type::directory:
      return "a folder";
    case file_type::symlink:
      return "a symbolic link";
    case file_type::fifo:
      return "a FIFO";
    case file_type::block:
    case file_type::character:
      return "a device";
    case file_type::socket:
      return "a socket";
    default:
      return "not a regular file";
  }
}

// Width and height from a PNG's header (the IHDR chunk comes first), or nothing.
std::optional<std::pair<uint32_t, uint32_t>> pngSize(std::span<const uint8_t> h) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The 24 bytes are the signature (8), the chunk length (4), "IHDR" (4), then width and height (4
  // each). The size test comes first because the other two read into the span.
  if (h.size() < 24 || !std::equal(kSignature, kSignature + 8, h.begin()) || std::memcmp(&h[12], "IHDR", 4) != 0)
    return std::nullopt;
  // Big-endian: the bytes 0, 0, 2, 0 give 512. Each of the shifted bytes is widened first so that
  // the shift by 24 stays unsigned.
  auto be = [&](size_t at) {
    return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | h[at + 3];
  };
  return std::pair{be(16), be(20)};
}

// Width and height from a JPEG's frame header (the first SOF marker), or nothing.
std::optional<std::pair<uint32_t, uint32_t>> jpegSize(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return std::nullopt;
  size_t at = 2;
  // Walks from segment to segment; the four bytes needed are the marker and its length field.
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return std::nullopt;
    const uint8_t marker = b[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    const size_t length = size_t(b[at + 2]) << 8 | b[at + 3];
    // C4, C8 and CC fall inside the range but are not frame headers: they mark Huffman tables, a
    // reserved code and arithmetic coding conditions.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (at + 9 > b.size()) return std::nullopt;
      // The header stores height at offset 5 before width at 7; the pair is returned width first.
      return std::pair{uint32_t(b[at + 7]) << 8 | b[at + 8], uint32_t(b[at + 5]) << 8 | b[at + 6]};
    }
    // The length counts its own two bytes, so a smaller value means broken data.
    if (length < 2) return std::nullopt;
    // Skips the marker and its segment: from offset 2 with length 16 the next marker is at 20.
    at += 2 + length;
  }
  return std::nullopt;
}

// Reads and decodes one file; safe on any thread (it logs nothing, the reason goes to `why`).
// What stands in the file's place, its size and its image header are checked before the body
// is read, so a huge or hostile file costs no time or memory.
std::shared_ptr<engine::Texture> readImage(const std::filesystem::path& path, std::string& why) {
  std::error_code ec;
  // symlink_status describes the link itself, not its target, so a link reaches the refusal below.
  const auto st = std::filesystem::symlink_status(path, ec);
  // `why` stays empty here, so the callers return null without a warning.
  if (ec || !std::filesystem::exists(st)) return nullptr;  // never painted
  if (!std::filesystem::is_regular_file(st)) {
    why = path.string() + " is " + kindOf(st) + ", not an image; refused";
    return nullptr;
  }
  // O_NOFOLLOW and O_NONBLOCK: a link or FIFO swapped in since the check opens as an error.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    why = "cannot open " + path.string() + ": " + std::strerror(errno);
    return nullptr;
  }
  // Closes the descriptor on every return path from here on.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat info {};
  // fstat asks about the opened descriptor, so the answer holds for the file that will be read
  // even if the path has changed since the first check.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    why = path.string() + " is not a regular file; refused";
    return nullptr;
  }
  if (uint64_t(info.st_size) > Texture2DSaver::kMaxFileBytes) {
    why = fmt::format("{} is {} bytes, more than an image file may hold ({}); refused", path.string(), info.st_size,
                      Texture2DSaver::kMaxFileBytes);
    return nullptr;
  }
  std::vector<uint8_t> bytes(size_t(info.st_size));
  size_t done = 0;
  // Continues from `done`, so a second call reads only what is left. Short reads loop and
  // interrupted ones are retried; an early end of file, such as a file that shrank, returns false.
  auto readUpTo = [&](size_t end) {
    while (done < end) {
      const ssize_t n = ::read(fd, bytes.data() + done, end - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  };
  auto tooLarge = [&](std::pair<uint32_t, uint32_t> size) {
    // A side of 0 is refused just like one above the limit. On refusal the lambda also fills
    // `why`, so callers only need to return.
    if (size.first > 0 && size.second > 0 && size.first <= uint32_t(Texture2DSaver::kMaxSide) &&
        size.second <= uint32_t(Texture2DSaver::kMaxSide))
      return false;
    why = fmt::format("{} claims {}x{} pixels, beyond {}x{}; refused", path.string(), size.first, size.second,
                      Texture2DSaver::kMaxSide, Texture2DSaver::kMaxSide);
    return true;
  };
  // The first 24 bytes are all that pngSize needs, so an oversized PNG is turned away before its
  // body is read. A shorter file is read whole.
  if (!readUpTo(std::min<size_t>(bytes.size(), 24))) {
    why = "cannot read " + path.string();
    return nullptr;
  }
  if (auto size = pngSize({bytes.data(), done}); size && tooLarge(*size)) return nullptr;
  if (!readUpTo(bytes.size())) {
    why = "cannot read " + path.string();
    return nullptr;
  }
  // A JPEG's frame header can follow other segments of varying length, so this check waits for the
  // whole file but still comes before decoding.
  if (auto size = jpegSize(bytes); size && tooLarge(*size)) return nullptr;
  auto image = engine::decodeImage(bytes);
  if (!image) {
    why = path.string() + " is not a readable image: " + image.error();
    return nullptr;
  }
  return *image;
}

}  // namespace

std::shared_ptr<engine::Texture> Texture2DSaver::Get(std::string_view filename) {
  auto path = checkedPath(filename);
  if (!path) return nullptr;
  std::string why;
  auto t = readImage(*path, why);
  // Null with an empty reason means no stored image, which is an ordinary case and stays quiet.
  if (!why.empty()) engine::log::warning("Texture2DSaver: {}", why);
  return t;
}

// The files are read and decoded side by side; a build without threads (the browser's) reads
// them one after the other when their results are taken.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr std::launch kReadPolicy = std::launch::deferred;
#else
constexpr std::launch kReadPolicy = std::launch::async;
#endif

std::vector<std::shared_ptr<engine::Texture>> Texture2DSaver::GetAll(const std::vector<std::string>& names) {
  struct Job {
    std::future<std::shared_ptr<engine::Texture>> result;
    std::string why;
  };
  // Sized once and never grown: each task keeps a reference to its job's `why`, which a
  // reallocation would leave dangling.
  std::vector<Job> jobs(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    auto path = checkedPath(names[i]);
    // A refused name leaves its future invalid and its result null, so the output stays lined up
    // with `names`.
    if (!path) continue;
    // The path is captured by copy because the local one ends with this loop pass, possibly before
    // the task runs.
    jobs[i].result = std::async(kReadPolicy, [p = *path, &why = jobs[i].why] { return readImage(p, why); });
  }
  std::vector<std::shared_ptr<engine::Texture>> out(names.size());
  for (size_t i = 0; i < jobs.size(); ++i) {
    // get waits for the task, or runs it when deferred, so `why` is complete and no longer being
    // written when it is read next.
    if (jobs[i].result.valid()) out[i] = jobs[i].result.get();
    if (!jobs[i].why.empty()) engine::log::warning("Texture2DSaver: {}", jobs[i].why);
  }
  return out;
}

}  // namespace Pelmar

// Bike 3 gives "userBike3", which FileName turns into "userBike3.png" on disk.
std::string paintImageName(int bikeID) { return fmt::format("userBike{}", bikeID); }

void loadPaintTexture(engine::Texture& t2d, std::string_view name) {
  loadPaintTexture(t2d, name, Pelmar::Texture2DSaver::Get(name));
}

void loadPaintTexture(engine::Texture& t2d, std::string_view name, const std::shared_ptr<engine::Texture>& stored) {
  static const engine::Color32 kBlank{255, 255, 255, 0};
  auto dst = t2d.editPixels32();
  // Pixels are copied one for one without scaling, so both sides must match: a larger image would
  // run past the end of the destination and a smaller one would fill only part of it.
  if (stored && stored->width() == t2d.width() && stored->height() == t2d.height()) {
    auto src = stored->pixels32();
    std::copy(src.begin(), src.end(), dst.begin());
  } else {
    // No stored image is the normal unpainted case; only a wrong size is worth a warning.
    if (stored)
      engine::log::warning("{} is {}x{}, not {}x{}: shown unpainted", name, stored->width(), stored->height(),
                           t2d.width(), t2d.height());
    std::fill(dst.begin(), dst.end(), kBlank);
  }
  // Needed after either branch, since both only changed the pixels obtained from editPixels32.
  t2d.apply();
}
