/*
 * Stores a level and an experience count in the preference store, owns the one table of global
 * variables, and turns local dates into text and back. Level reads and writes build their keys
 * with the same functions, so they agree. Dates pass through `Fields`: the clock or the text
 * scanner fills it, and `fromFields` packs it into microseconds. `Parse` checks the fields before
 * packing them, and a text with a zone is converted once more through the system's time zone.
 */
#include "toolkit/foundation/values/values.h"

#include <fmt/format.h>

#include <cctype>
#include <ctime>

#include "engine/prefs/prefs.h"

namespace Pelmar {

std::string ISaveLevelStatic::LevelKey(std::string_view id) {
  // `pre` is a public variable read on each call, so changing it at run time points later reads
  // and writes at other keys.
  std::string key = pre;
  key += '-';
  key += id;
  return key;
}

std::string ISaveLevelStatic::ExperienceKey(std::string_view id) { return LevelKey(id) + "-experience"; }

void ISaveLevelStatic::saveLevel(std::string_view id, int level, int experience) {
  if (id.empty()) return;
  engine::Prefs::setInt(LevelKey(id), level);
  engine::Prefs::setInt(ExperienceKey(id), experience);
}

void ISaveLevelStatic::getLevel(std::string_view id, int& level, int& experience) {
  level = engine::Prefs::getInt(LevelKey(id), 0);
  experience = engine::Prefs::getInt(ExperienceKey(id), 0);
}

}  // namespace Pelmar

// Made on first use, so that no order of static initialisation can reach it before it exists.
GlobalVariables::Dictionary& GlobalVariables::variablesDictionary() {
  // C++ makes the first construction thread-safe, but no lock is taken here: Get and Set hold
  // `lockObject` before they call this.
  static Dictionary dictionary;
  return dictionary;
}

// ---------------------------------------------------------------------------------------------
// UDateTime

namespace {

using std::chrono::days;
using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;
using std::chrono::seconds;

// The defaults are 0001-01-01 00:00:00: MinValue uses them as they stand, and a date without a
// time keeps the zeros and so means midnight.
struct Fields {
  int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0, micros = 0;
};

Fields localFields(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  // `tm` counts years from 1900 and months from 0, so March 2024 arrives as 124 and 2.
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, 0};
}

UDateTime::DateTime fromFields(const Fields& f) {
  const std::chrono::local_days date{std::chrono::year(f.year) / f.month / f.day};
  return UDateTime::DateTime(std::chrono::duration_cast<microseconds>(date.time_since_epoch()) + hours(f.hour) +
                             minutes(f.minute) + seconds(f.second) + microseconds(f.micros));
}

// A cursor over the text with the few reads the lenient parse needs.
struct Scanner {
  std::string_view s;
  size_t i = 0;
  bool eof() const { return i >= s.size(); }
  char peek() const { return eof() ? '\0' : s[i]; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
  int spaces() {
    int n = 0;
    while (!eof() && (s[i] == ' ' || s[i] == '\t')) ++i, ++n;
    return n;
  }
  // 1 to maxDigits decimal digits; returns how many were read (0: none, nothing consumed).
  int number(int maxDigits, int& out) {
    int n = 0;
    out = 0;
    while (n < maxDigits && !eof() && s[i] >= '0' && s[i] <= '9') out = out * 10 + (s[i++] - '0'), ++n;
    return n;
  }
  bool word(std::string_view w) {  // case-insensitive
    if (s.size() - i < w.size()) return false;
    // Only the text is lowered, so `w` has to be given in lower case.
    for (size_t k = 0; k < w.size(); ++k)
      if (std::tolower(static_cast<unsigned char>(s[i + k])) != w[k]) return false;
    i += w.size();
    return true;
  }
};

// The digit count of the first part decides the order: "2024-03-05" is year first, "3/5/24" is
// month first and gives 2024. Fields are written only once the checks pass, but a failure leaves
// the cursor moved, so Parse rewinds it.
bool readDate(Scanner& sc, Fields& f) {
  int a = 0;
  const int aDigits = sc.number(4, a);
  if (aDigits == 0) return false;
  const char sep = sc.peek();
  if (sep != '-' && sep != '/' && sep != '.') return false;
  ++sc.i;
  int b = 0, c = 0;
  if (sc.number(2, b) == 0 || !sc.take(sep)) return false;
  const int cDigits = sc.number(4, c);
  if (aDigits == 4) {  // year first
    if (cDigits == 0 || cDigits > 2) return false;
    f.year = a, f.month = b, f.day = c;
  } else {  // month, day, year
    if (aDigits > 2 || (cDigits != 4 && cDigits != 2)) return false;
    if (cDigits == 2) c += c < 30 ? 2000 : 1900;  // the usual two-digit year window
    f.month = a, f.day = b, f.year = c;
  }
  return true;
}

// Reads the time of day and an optional zone; `offsetMinutes` is set when a zone was given.
bool readTime(Scanner& sc, Fields& f, std::optional<int>& offsetMinutes) {
  if (sc.number(2, f.hour) == 0 || !sc.take(':') || sc.number(2, f.minute) == 0) return false;
  if (sc.take(':')) {
    if (sc.number(2, f.second) == 0) return false;
    if (sc.take('.') || sc.take(',')) {
      // ".25" adds 2 * 100000 and 5 * 10000, which is 250000 microseconds. After the sixth digit
      // `scale` is 0, and further digits are read but dropped.
      int digit = 0, scale = 100000, n = 0;
      while (sc.number(1, digit) == 1) {
        if (scale > 0) f.micros += digit * scale;
        scale /= 10;
        ++n;
      }
      if (n == 0) return false;
    }
  }
  sc.spaces();
  const bool am = sc.word("am"), pm = !am && sc.word("pm");
  if (am || pm) {
    if (f.hour < 1 || f.hour > 12) return false;
    // 12 AM becomes 0 and 12 PM stays 12, while 1 PM becomes 13.
    f.hour = (f.hour % 12) + (pm ? 12 : 0);
    sc.spaces();
  }
  if (sc.take('Z') || sc.take('z')) {
    offsetMinutes = 0;
  } else if (sc.peek() == '+' || sc.peek() == '-') {
    const int sign = sc.peek() == '-' ? -1 : 1;
    ++sc.i;
    int h = 0, m = 0;
    const int hDigits = sc.number(2, h);
    if (hDigits == 0) return false;
    if (sc.take(':')) {
      if (sc.number(2, m) != 2) return false;
    } else if (hDigits == 2) {
      sc.number(2, m);  // "+0530"
    }
    if (h > 14 || m > 59) return false;
    offsetMinutes = sign * (h * 60 + m);
  }
  return true;
}

// The readers mostly limit digit counts, not values: "99:99" reads as a time and is refused here,
// as is 29 February 2023.
bool validFields(const Fields& f) {
  if (f.year < 1 || f.year > 9999 || f.hour > 23 || f.minute > 59 || f.second > 59) return false;
  return std::chrono::year_month_day(std::chrono::year(f.year) / f.month / f.day).ok();
}

}  // namespace

UDateTime::DateTime UDateTime::Now() {
  const auto now = std::chrono::system_clock::now();
  Fields f = localFields(std::chrono::system_clock::to_time_t(now));
  // Adding a second before the last remainder keeps the result within 0 to 999999 even for a clock
  // before 1970.
  f.micros = static_cast<int>(
      std::chrono::duration_cast<microseconds>(now.time_since_epoch() % seconds(1) + seconds(1)).count() % 1000000);
  return fromFields(f);
}

UDateTime::DateTime UDateTime::MinValue() { return fromFields(Fields{}); }

std::string UDateTime::ToText(DateTime value) {
  // Rounding down, not towards zero, puts a moment before 1970 in its own day and keeps the time
  // of day from being negative.
  const auto day = std::chrono::floor<days>(value);
  const std::chrono::year_month_day ymd{day};
  const std::chrono::hh_mm_ss<seconds> time{std::chrono::floor<seconds>(value - day)};
  return fmt::format("{:02}/{:02}/{:04} {:02}:{:02}:{:02}", static_cast<unsigned>(ymd.month()),
                     static_cast<unsigned>(ymd.day()), static_cast<int>(ymd.year()), time.hours().count(),
                     time.minutes().count(), time.seconds().count());
}

std::optional<UDateTime::DateTime> UDateTime::Parse(std::string_view text) {
  Scanner sc{text};
  sc.spaces();
  Fields f;
  std::optional<int> offsetMinutes;
  const size_t start = sc.i;
  bool hasDate = readDate(sc, f);
  if (!hasDate) {
    sc.i = start;  // perhaps a time alone: today's date
    const Fields today = localFields(std::time(nullptr));
    f.year = today.year, f.month = today.month, f.day = today.day;
  }
  const bool separated = sc.take('T') || sc.take('t') || sc.spaces() > 0;
  // After a date, a time needs a "T" or spaces before it; without either, leftover text fails the
  // end check below. Trailing spaces alone do not call for a time.
  if (!sc.eof() && (separated || !hasDate)) {
    if (!readTime(sc, f, offsetMinutes)) return std::nullopt;
  } else if (!hasDate) {
    return std::nullopt;
  }
  sc.spaces();
  if (!sc.eof() || !validFields(f)) return std::nullopt;
  DateTime value = fromFields(f);
  if (offsetMinutes) {
    // A time with a zone names one instant: shown in local time, as the rest of the game sees it.
    const auto utc = value.time_since_epoch() - minutes(*offsetMinutes);
    // For an instant 0.25 seconds before 1970 this gives -1 and leaves 750000 microseconds;
    // truncation would leave a negative fraction.
    const auto whole = std::chrono::floor<seconds>(utc);
    Fields local = localFields(static_cast<std::time_t>(whole.count()));
    local.micros = static_cast<int>((utc - whole).count());
    value = fromFields(local);
  }
  return value;
}
