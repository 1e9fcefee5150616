/*
 * Turns the command line into an Options value, or into a one-line message that main prints before
 * exiting with code 2. parseOptions walks the arguments once from left to right, and the three
 * number parsers decide whether a value is well formed while the branch that called them checks
 * its range. Options that are not given keep the defaults from the struct, and several of those
 * are -1 so that the session can tell "not set" from a typed value. Nothing is applied here: the
 * result is plain data that runSession acts on later.
 */
#include "app/options.h"

#include <charconv>
#include <cmath>

#include "engine/render/quality.h"

namespace {

// Succeeds only if the number takes up the whole string, so "12x" and "" both fail, as does a
// value too large for 64 bits. On "12x" out has already been set to 12, so callers must look at
// the result before using it.
bool parseInt(const std::string& s, int64_t& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool parseUnsigned(const std::string& s, uint64_t& out) {
  if (s.empty() || s[0] == '-') return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// stod throws on text that is no number and on values out of range such as 1e400, and the catch
// turns both into false. It also reads "inf" and "nan", which isfinite rejects, so the callers'
// range comparisons never meet a NaN.
bool parseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  try {
    size_t used = 0;
    out = std::stod(s, &used);
    return used == s.size() && std::isfinite(out);
  } catch (...) {
    return false;
  }
}

}  // namespace

// The defaults and ranges in this text are typed by hand. A change to Options, to kMinFixedDt and
// kMaxFixedDt or to a check in parseOptions has to be repeated here.
std::string usageText() {
  return "usage: crankset [options]\n"
         "  --help               show this text\n"
         "  --version            show the version\n"
         "  --headless           run without a window (null renderer, fixed frame time)\n"
         "  --verbose            show every log line on stderr (by default only warnings and errors;\n"
         "                       the log file in the data folder always has every line)\n"
         "  --seed N             seed of the game's random generator (default 1)\n"
         "  --fixed-dt S         frame time of a headless run in seconds, 0.0001 to 1 (default 1/60)\n"
         "  --frames N           stop after N frames\n"
         "  --seconds S          stop after S seconds (game time headless, real time in a window)\n"
         "  --data-dir DIR       folder for the save, paintings, logs and event sinks\n"
         "  --report json        print a JSON summary of the run on stdout at exit\n"
         "  --input FILE         play an input script (see README) instead of live input\n"
         "  --record FILE        write this session's input as an input script\n"
         "  --autoplay           the game plays itself: room, race, garage and back\n"
         "  --bind-rider         run the rider binding tool on the built-in rider, print its lines\n"
         "  --screenshot FILE    save the last frame as a PNG when the run ends\n"
         "  --overlay            show the developer overlay (frame times, phases, scene tree; F3 toggles)\n"
         "  --watch              reload graph and hierarchy documents when their files change\n"
         "  --workers N          job system worker threads (0: jobs run inline; default: one per core)\n"
         "  --audio-out FILE     write everything the game played to a WAV file (mixed by game frames)\n"
         "  --screen WxH         screen size in pixels, 100 to 8192 each (default 720x1280)\n"
         "  --quality N          graphics quality level, 0 (lowest) to 5 (default 3)\n"
         "  --safe-area L,T,R,B  simulate a phone's safe area: pixels kept clear at each edge\n";
}

// The first bad argument ends parsing, even after --help, so "--help --bogus" reports the error
// instead of the usage. When an option is repeated, the last one wins.
engine::Result<Options> parseOptions(const std::vector<std::string>& args) {
  using engine::Error;
  Options o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto noValue = [&] { return Error{"option " + a + " needs a value"}; };
    // Moves i onto the value, so the loop's own step then skips it. A single dash still counts as
    // a value: "--frames -5" gets as far as the range check and its more exact message.
    auto value = [&](std::string& out) {
      // The next option is not taken as the value ("--report --frames 5").
      if (i + 1 >= args.size() || args[i + 1].starts_with("--")) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--headless") {
      o.headless = true;
    } else if (a == "--verbose") {
      o.verbose = true;
    } else if (a == "--autoplay") {
      o.autoplay = true;
    } else if (a == "--bind-rider") {
      o.bindRider = true;
    } else if (a == "--seed") {
      if (!value(v)) return noValue();
      if (!parseUnsigned(v, o.seed)) return Error{"--seed takes a whole number >= 0, not '" + v + "'"};
      // Tells a typed "--seed 1" from the default seed, which is also 1.
      o.seedGiven = true;
    } else if (a == "--fixed-dt") {
      if (!value(v)) return noValue();
      if (!parseDouble(v, o.fixedDt) || o.fixedDt < kMinFixedDt || o.fixedDt > kMaxFixedDt)
        return Error{"--fixed-dt takes seconds from 0.0001 to 1, not '" + v + "'"};
    } else if (a == "--frames") {
      if (!value(v)) return noValue();
      // Zero is a real limit that ends the run before its first frame. Negative numbers are
      // refused because -1 means no limit in Options.
      if (!parseInt(v, o.frames) || o.frames < 0) return Error{"--frames takes a whole number >= 0, not '" + v + "'"};
    } else if (a == "--seconds") {
      if (!value(v)) return noValue();
      if (!parseDouble(v, o.seconds) || o.seconds < 0) return Error{"--seconds takes seconds >= 0, not '" + v + "'"};
    } else if (a == "--data-dir") {
      if (!value(o.dataDir)) return noValue();
      if (o.dataDir.empty()) return Error{"--data-dir needs a folder"};
    } else if (a == "--report") {
      if (!value(o.report)) return noValue();
      if (o.report != "json") return Error{"--report supports only 'json', not '" + o.report + "'"};
    } else if (a == "--input") {
      if (!value(o.inputScript)) return noValue();
    } else if (a == "--record") {
      if (!value(o.recordFile)) return noValue();
    } else if (a == "--screenshot") {
      if (!value(o.screenshot)) return noValue();
    } else if (a == "--overlay") {
      o.overlay = true;
    } else if (a == "--watch") {
      o.watch = true;
    } else if (a == "--workers") {
      if (!value(v)) return noValue();
      int64_t n = 0;
      // The range is checked on the 64-bit number, so the cast to int below cannot cut it short.
      if (!parseInt(v, n) || n < 0 || n > 256)
        return Error{"--workers takes a whole number from 0 to 256, not '" + v + "'"};
      o.workers = static_cast<int>(n);
    } else if (a == "--screen") {
      if (!value(v)) return noValue();
      const size_t x = v.find('x');
      int64_t w = 0, h = 0;
      // For "720x1280" x is 3, which gives "720" and "1280". The npos test must come first, since
      // npos + 1 wraps to 0. A second x, as in "720x1280x2", fails in parseInt.
      if (x == std::string::npos || !parseInt(v.substr(0, x), w) || !parseInt(v.substr(x + 1), h) || w < 100 ||
          h < 100 || w > 8192 || h > 8192)
        return Error{"--screen takes WIDTHxHEIGHT in pixels, 100 to 8192 each, not '" + v + "'"};
      o.screenWidth = static_cast<int>(w);
      o.screenHeight = static_cast<int>(h);
    } else if (a == "--quality") {
      if (!value(v)) return noValue();
      auto level = engine::QualitySettings::parseLevel(v);
      if (!level) return Error{"--quality: " + level.error()};
      o.quality = *level;
    } else if (a == "--safe-area") {
      if (!value(v)) return noValue();
      auto insets = engine::Screen::parseSafeInsets(v);
      if (!insets) return Error{"--safe-area: " + insets.error()};
      o.safeArea = *insets;
    } else if (a == "--audio-out") {
      if (!value(o.audioOut)) return noValue();
      if (o.audioOut.empty()) return Error{"--audio-out needs a file name"};
    } else {
      return Error{"unknown option '" + a + "' (see --help)"};
    }
  }
  // Checked after the loop so that the order of the two options does not matter.
  if (!o.inputScript.empty() && o.autoplay) return Error{"--input and --autoplay cannot be combined"};
  return o;
}
