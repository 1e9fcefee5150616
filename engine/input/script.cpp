/*
 * Turns input scripts from text into frames of events and back. ScriptReader checks one line at a
 * time and adds what it accepts to a Script; parse feeds it from a string, read from a stream in
 * chunks, and load opens a file and hands it to read. Reading stops at the first bad line, and its
 * message replaces the script. One verb table serves both directions, so what toText writes uses
 * the words the reader accepts. Lookups by frame number rest on the frame list staying sorted with
 * no number twice, which frameAt keeps.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <istream>
#include <limits>
#include <system_error>

#include "engine/core/chars.h"
#include "engine/input/input.h"

namespace engine::input {
namespace {

using Kind = Event::Kind;

// One row ties a verb to its event kind and to the words that must follow it, so the reader can
// check the word count before it parses them.
struct Verb {
  std::string_view name;
  Kind kind;
  bool hasId;
  int numbers;  // after the id
};

// Has a row for every Event::Kind; formatEvent uses verbOf's result without a null check, so a new
// kind needs a row here. 'dt' is absent because it sets a frame's time rather than making an
// event.
constexpr Verb kVerbs[] = {
    {"down", Kind::PointerDown, false, 2},
    {"up", Kind::PointerUp, false, 2},
    {"move", Kind::PointerMove, false, 2},
    {"tap", Kind::Tap, false, 2},
    {"wheel", Kind::Wheel, false, 1},
    {"touchdown", Kind::TouchDown, true, 2},
    {"touchmove", Kind::TouchMove, true, 2},
    {"touchup", Kind::TouchUp, true, 2},
    {"touchcancel", Kind::TouchCancel, true, 2},
    {"key", Kind::Key, true, 0},
};

const Verb* verbOf(Kind kind) {
  for (const Verb& v : kVerbs)
    if (v.kind == kind) return &v;
  return nullptr;
}

// The views point into `line`, so they are good only as long as its text is. Carriage returns
// count as blanks, which lets files with CRLF line ends read the same.
std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

bool parseDouble(std::string_view w, double& out) {
  auto [end, ec] = engine::fromChars(w.data(), w.data() + w.size(), out);
  // Positions and steps are floats: a value past float range would turn infinite. The test is
  // on the float itself, so the shortest text of the largest float (written by toText) reads
  // back although it is a little above it as a double.
  return ec == std::errc() && end == w.data() + w.size() && std::isfinite(out) && std::isfinite(float(out));
}

// The whole word must be used up: "12x" stops at the x and is refused, as is a number too large
// for long long.
bool parseInt(std::string_view w, long long& out) {
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && end == w.data() + w.size();
}

// Reads a script line by line; the bounds keep a hostile file from taking the run's memory
// or time.
class ScriptReader {
 public:
  // False with `error_` set on a bad line.
  bool line(std::string_view text) {
    // Checked before the count goes up because tooLong counts the line itself. The length includes
    // any comment, which is cut off further down.
    if (text.size() > Script::kMaxLineBytes) return tooLong();
    ++lineNo_;
    if (size_t hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
    auto words = splitWords(text);
    if (words.empty()) return true;

    long long frame = 0;
    if (!parseInt(words[0], frame) || frame < 1)
      return fail(fmt::format("'{}' is not a frame number (an integer from 1)", words[0]));
    // The cast is sound since values below 1 were refused above.
    if (uint64_t(frame) > Script::kMaxFrame)
      return fail(fmt::format("frame {} is beyond the last frame a script may name ({})", words[0], Script::kMaxFrame));
    // An equal frame number passes, so several lines can add to one frame.
    if (uint64_t(frame) < lastFrame_)
      return fail(fmt::format("frame {} comes after frame {}; frames must not decrease", frame, lastFrame_));
    if (words.size() < 2) return fail("missing a verb after the frame number");
    const std::string_view verb = words[1];

    if (verb == "dt") {
      if (words.size() != 3) return fail("'dt' takes one number: the frame's duration in seconds");
      double seconds = 0;
      if (!parseDouble(words[2], seconds)) return fail(fmt::format("'{}' is not a number", words[2]));
      if (seconds <= 0) return fail("'dt' must be positive");
      script_.setDt(uint64_t(frame), seconds);
      lastFrame_ = uint64_t(frame);
      return true;
    }

    const Verb* v = nullptr;
    for (const Verb& candidate : kVerbs)
      if (candidate.name == verb) v = &candidate;
    if (!v) return fail(fmt::format("unknown verb '{}'", verb));

    // The frame number and the verb make 2 words: touchdown needs 2 + 1 + 2 = 5, wheel 2 + 0 + 1 =
    // 3, key 2 + 1 + 0 = 3.
    const size_t expected = 2 + (v->hasId ? 1 : 0) + size_t(v->numbers);
    if (words.size() != expected) {
      std::string usage = v->numbers == 0 ? "a key code" : v->hasId ? "an id and " : "";
      if (v->numbers > 0) usage += v->numbers == 1 ? "one number" : "x and y";
      return fail(fmt::format("'{}' takes {} ({} given after the verb)", verb, usage, words.size() - 2));
    }
    Event e;
    e.kind = v->kind;
    size_t w = 2;
    if (v->hasId) {
      long long id = 0;
      // The upper bound also keeps the narrowing to int below from losing anything.
      if (!parseInt(words[w], id) || id < 0 || id > 1'000'000)
        return fail(fmt::format("'{}' is not a {} (an integer from 0)", words[w],
                                v->kind == Kind::Key ? "key code" : "finger id"));
      e.id = int(id);
      ++w;
    }
    // Stays zero for a key, which takes no numbers, so its event gets position (0, 0).
    double numbers[2] = {0, 0};
    for (int k = 0; k < v->numbers; ++k, ++w)
      if (!parseDouble(words[w], numbers[k])) return fail(fmt::format("'{}' is not a number", words[w]));
    if (v->kind == Kind::Wheel)
      e.wheel = float(numbers[0]);
    else
      e.position = Vec2(float(numbers[0]), float(numbers[1]));
    script_.add(uint64_t(frame), e);
    // Moved on only once the line has been accepted in full.
    lastFrame_ = uint64_t(frame);
    return true;
  }

  // Counts the line itself, since read calls it for a line that never reaches line().
  bool tooLong() {
    ++lineNo_;
    return fail(fmt::format("longer than {} bytes", Script::kMaxLineBytes));
  }

  // Returns false so that a check can report and leave in one statement.
  bool fail(std::string what) {
    // The line's words are echoed: control bytes (a terminal's escape sequences) shown escaped.
    std::string shown;
    for (char c : what) {
      // Through unsigned char, bytes from 0x80 up compare as large values and pass unchanged, so
      // UTF-8 text stays readable; a tab shows as \x09.
      const auto u = static_cast<unsigned char>(c);
      shown += u < 0x20 || u == 0x7f ? fmt::format("\\x{:02x}", u) : std::string(1, c);
    }
    error_ = fmt::format("line {}: {}", lineNo_, shown);
    return false;
  }

  Script script_;
  std::string error_;

 private:
  uint64_t lastFrame_ = 0;
  size_t lineNo_ = 0;
};

}  // namespace

Result<Script> Script::parse(std::string_view text) {
  ScriptReader reader;
  bool ok = true;
  if (text.size() > kMaxBytes) ok = reader.fail(fmt::format("the script is larger than {} bytes", kMaxBytes));
  size_t pos = 0;
  // With <=, the text after the last newline is read as a line too, even when empty: "a\n" gives
  // "a", then "" at pos 2, and pos 3 ends the loop.
  while (ok && pos <= text.size()) {
    size_t nl = text.find('\n', pos);
    ok = reader.line(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
    pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
  }
  if (!ok) return Error{reader.error_};
  // A member of a local is not moved implicitly; without std::move the frames would be copied.
  return std::move(reader.script_);
}

// Holds one chunk and one unfinished line besides the script itself. A line split between chunks
// gathers in `line` until its newline arrives.
Result<Script> Script::read(std::istream& in) {
  ScriptReader reader;
  std::streambuf* buf = in.rdbuf();
  std::string line;
  std::vector<char> chunk(size_t(1) << 16);
  size_t total = 0;
  bool ok = buf != nullptr, more = ok;
  while (ok && more) {
    const std::streamsize got = buf->sgetn(chunk.data(), std::streamsize(chunk.size()));
    more = got > 0;
    if (!more) {
      // End of input: what is left is the last line, which had no newline, or an empty one that is
      // skipped.
      ok = reader.line(line);
      break;
    }
    total += size_t(got);
    if (total > kMaxBytes) {
      ok = reader.fail(fmt::format("the script is larger than {} bytes", kMaxBytes));
      break;
    }
    std::string_view rest(chunk.data(), size_t(got));
    while (ok && !rest.empty()) {
      const size_t nl = rest.find('\n');
      const std::string_view piece = rest.substr(0, nl);
      // Tested before appending, so `line` stays within the bound; exactly kMaxLineBytes still
      // passes.
      if (line.size() + piece.size() > kMaxLineBytes) {
        ok = reader.tooLong();  // without keeping (or reading) the rest of the line
        break;
      }
      line += piece;
      // No newline left in this chunk: the piece waits in `line` for the next one.
      if (nl == std::string_view::npos) break;
      ok = reader.line(line);
      line.clear();
      rest.remove_prefix(nl + 1);
    }
  }
  if (!ok) return Error{reader.error_};
  return std::move(reader.script_);
}

Result<Script> Script::load(const std::filesystem::path& path) {
  // Only a regular file: a FIFO with no writer would block the open forever, and a device
  // could be read without end.
  std::error_code ec;
  // Follows links, so a link to a regular file is accepted. A path that does not exist gets past
  // this test and fails at the open.
  const auto status = std::filesystem::status(path, ec);
  if (!ec && std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
    return Error{fmt::format("cannot read input script '{}': not a regular file", path.string())};
  std::ifstream in(path, std::ios::binary);
  if (!in) return Error{fmt::format("cannot read input script '{}'", path.string())};
  auto script = read(in);
  if (!script) return Error{fmt::format("{}: {}", path.string(), script.error())};
  return script;
}

std::optional<double> Script::dtForFrame(uint64_t n) const {
  auto it = std::lower_bound(frames_.begin(), frames_.end(), n,
                             [](const Frame& f, uint64_t value) { return f.frame < value; });
  // lower_bound gives the first frame at or after n, so a gap in the script lands on a later frame
  // and must be told apart.
  if (it == frames_.end() || it->frame != n) return std::nullopt;
  return it->dt;
}

uint64_t Script::endFrame() const {
  if (frames_.empty()) return 0;
  const Frame& last = frames_.back();
  // A recording gives every frame its time: its last frame is the last one the session ran.
  if (last.dt) return last.frame;
  // A tap in last frame 10 lifts in frame 11, so the script ends at 11.
  for (const Event& e : last.events)
    if (e.kind == Kind::Tap) return last.frame + 1;
  return last.frame;
}

// Finds frame n or makes it in its sorted place. Scripts arrive in order, so the usual case is an
// append or the last frame; an earlier number costs a search and maybe a shift. The reference
// holds only until the next frame is inserted.
Script::Frame& Script::frameAt(uint64_t n) {
  if (frames_.empty() || frames_.back().frame < n) return frames_.emplace_back(Frame{n, std::nullopt, {}});
  auto it = std::lower_bound(frames_.begin(), frames_.end(), n,
                             [](const Frame& f, uint64_t value) { return f.frame < value; });
  if (it != frames_.end() && it->frame == n) return *it;
  return *frames_.insert(it, Frame{n, std::nullopt, {}});
}

void Script::add(uint64_t n, const Event& e) { frameAt(n).events.push_back(e); }
// A second time for the same frame replaces the first.
void Script::setDt(uint64_t n, double seconds) { frameAt(n).dt = seconds; }

// Writes one line the reader takes back, such as "12 touchdown 3 100.5 200". fmt prints the
// shortest digits that read back as the same float, so positions survive the round trip.
std::string formatEvent(uint64_t frame, const Event& e) {
  const Verb* v = verbOf(e.kind);
  if (e.kind == Kind::Wheel) return fmt::format("{} {} {}\n", frame, v->name, e.wheel);
  if (e.kind == Kind::Key) return fmt::format("{} {} {}\n", frame, v->name, e.id);
  if (v->hasId) return fmt::format("{} {} {} {} {}\n", frame, v->name, e.id, e.position.x, e.position.y);
  return fmt::format("{} {} {} {}\n", frame, v->name, e.position.x, e.position.y);
}

std::string formatDt(uint64_t frame, double seconds) { return fmt::format("{} dt {}\n", frame, seconds); }

// A frame's time comes before its events, wherever its dt line stood; the events keep their order,
// and the frames come out in the increasing order the reader demands.
std::string Script::toText() const {
  std::string out;
  for (const Frame& f : frames_) {
    if (f.dt) out += formatDt(f.frame, *f.dt);
    for (const Event& e : f.events) out += formatEvent(f.frame, e);
  }
  return out;
}

}  // namespace engine::input
