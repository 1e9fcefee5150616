// 16-bit PCM WAV files: the capture stream, and whole files read and written at once.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/audio/backend.h"
#include "engine/core/files.h"

namespace engine::audio {
namespace {

// Converts between float samples and 16-bit PCM files, streaming on the way out and reading whole
// files on the way in. A stream begins with a header that claims no samples, appends converted
// blocks and rewrites the header as it grows. Write errors are remembered and not returned, so the
// caller learns of them from close(). Reading walks the chunks of the file, needs the format
// before the samples and stops at the first sample chunk.
int16_t toPcm(float x) {
  if (!(x > -1)) return -32767;  // NaN reads as the floor, never as noise of undefined sign
  if (x >= 1) return 32767;
  return int16_t(std::lround(x * 32767.0f));
}

// WAV fields are little-endian; writing byte by byte gives that order on any machine.
void put16(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint32_t get16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t get32(const unsigned char* p) { return get16(p) | get16(p + 2) << 16; }

/// The 44-byte header of a PCM file holding `dataBytes` of samples.
void header(unsigned char* h, int sampleRate, int channels, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36 header bytes plus the samples.
  put32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);  // PCM
  put16(h + 22, uint32_t(channels));
  put32(h + 24, uint32_t(sampleRate));
  put32(h + 28, uint32_t(sampleRate * channels * 2));
  put16(h + 32, uint32_t(channels * 2));
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataBytes);
}

// A 16-bit WAV holds at most 4 GiB of samples.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

}  // namespace

namespace detail {

WavStream::~WavStream() {
  // A destructor cannot report an error, so callers that need the result call close() themselves.
  if (file_) (void)close();
}

Result<> WavStream::open(const std::string& path, int sampleRate, int channels) {
  path_ = path;
  channels_ = channels;
  auto opened = files::openForWriting(path, false);
  if (!opened) return Error{opened.error()};
  file_ = *opened;
  unsigned char h[44];
  header(h, sampleRate, channels, 0);
  // Flushed at once: a full disk is reported now, not after the first second of sound.
  if (std::fwrite(h, 1, sizeof h, file_) != sizeof h || std::fflush(file_) != 0) {
    std::fclose(file_);
    file_ = nullptr;
    return Error{"cannot write " + path + ": " + std::strerror(errno)};
  }
  frames_ = headerFrames_ = 0;
  failed_ = tooLong_ = false;
  sampleRate_ = sampleRate;
  return {};
}

void WavStream::write(const float* samples, size_t frames) {
  if (!file_ || failed_) return;
  // Whole frames per pass, so a frame is never split: 4096 values hold 2048 stereo frames.
  const size_t chunk = std::size(buffer_) / size_t(channels_);
  while (frames > 0) {
    const size_t n = std::min(frames, chunk);
    const size_t count = n * size_t(channels_);
    for (size_t i = 0; i < count; ++i) buffer_[i] = toPcm(samples[i]);
    // Checked before writing, so the byte count in the header always fits in 32 bits; in stereo
    // the limit is 1073741814 frames.
    tooLong_ = (frames_ + n) * uint64_t(channels_) * 2 > kMaxDataBytes;
    if (tooLong_ || std::fwrite(buffer_, sizeof(int16_t), count, file_) != count) {
      // Stays set until the next open(): later writes are ignored and close() returns the error.
      failed_ = true;
      return;
    }
    frames_ += n;
    samples += count;
    frames -= n;
  }
  // Every second of sound the header is brought up to date (which also flushes the samples), so
  // a run killed before close() leaves a file that plays up to the last second.
  if (frames_ - headerFrames_ >= uint64_t(sampleRate_)) {
    unsigned char h[44];
    header(h, sampleRate_, channels_, uint32_t(frames_ * uint64_t(channels_) * 2));
    // After the header is rewritten the position must return to the end, or the next samples would
    // overwrite the start of the file.
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h, 1, sizeof h, file_) != sizeof h ||
        std::fseek(file_, 0, SEEK_END) != 0 || std::fflush(file_) != 0) {
      failed_ = true;
      return;
    }
    headerFrames_ = frames_;
  }
}

Result<> WavStream::close() {
  // Closing a stream that is not open succeeds, so a second close() does no harm.
  if (!file_) return {};
  unsigned char h[44];
  header(h, sampleRate_, channels_, uint32_t(frames_ * uint64_t(channels_) * 2));
  bool ok = !failed_ && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  // fclose comes first in the expression so the file is closed even after an error; it also
  // flushes, so its own failure counts.
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  if (!ok) return Error{tooLong_ ? path_ + " outgrew a WAV file (4 GiB)" : "cannot write " + path_ + " (disk full?)"};
  return {};
}

}  // namespace detail

Result<Wav> readWav(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{"cannot read " + path};
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return Error{path + " is not a WAV file"};
  Wav wav;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const unsigned char* chunk = bytes.data() + at;
    const uint32_t size = get32(chunk + 4);
    const size_t body = at + 8;
    // The loop condition guarantees that body is within the file, so this subtraction cannot wrap,
    // while adding a huge size to body might.
    if (size > bytes.size() - body) return Error{path + " is cut short"};
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16) return Error{path + " has a damaged format chunk"};
      const unsigned char* f = bytes.data() + body;
      if (get16(f) != 1 || get16(f + 14) != 16) return Error{path + " is not 16-bit PCM"};
      wav.channels = int(get16(f + 2));
      wav.sampleRate = int(get32(f + 4));
      if (wav.channels < 1 || wav.sampleRate < 1) return Error{path + " has a damaged format chunk"};
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) return Error{path + " has samples before its format"};
      // An odd last byte is dropped, as it is only half a sample.
      const size_t count = size / 2;
      wav.samples.resize(count);
      // The cast to int16_t restores the sign: bytes 01 80 read as 32769, become -32767 and give
      // -1.0, the inverse of toPcm().
      for (size_t i = 0; i < count; ++i) wav.samples[i] = float(int16_t(get16(bytes.data() + body + 2 * i))) / 32767.0f;
      return wav;
    }
    // Chunks start on even offsets, so a chunk of 5 bytes is followed by one byte of padding.
    // Unknown chunks are skipped this way too.
    at = body + size + (size & 1);
  }
  return Error{path + " has no samples"};
}

Result<> writeWav(const std::string& path, const Wav& wav) {
  // Checked up front because the stream divides by the channel count.
  if (wav.channels < 1 || wav.sampleRate < 1) return Error{"a WAV needs a channel and a sample rate"};
  detail::WavStream stream;
  if (auto opened = stream.open(path, wav.sampleRate, wav.channels); !opened) return opened;
  stream.write(wav.samples.data(), wav.frames());
  // write() returns nothing, so this result also covers any failure while the samples were
  // written.
  return stream.close();
}

}  // namespace engine::audio
