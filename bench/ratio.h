// The line every benchmark prints for a figure beside its peer's measured
// in the same run: the name, both figures and their ratio, then a note.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace bench {

// printf into a string, for the notes of a row.
inline std::string format(const char* fmt, ...) {
  char buf[256];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

// One row of a benchmark's result: the name, what was timed and its
// figure, the peer and its figure, their ratio, then the note.
struct RatioRow {
  std::string_view name;
  std::string_view label;  // "report", "list" ...; none for a bare figure
  double figure;
  std::string_view peer;  // "walk", "bare walk", "engine" ...
  double peer_figure;
  std::string note = {};  // after the ratio: "   (CPU, goal 1.30)"
};

// How a benchmark lays out its rows: the name's column, the figures' unit
// and digits, the ratio's digits.
struct RatioStyle {
  int name_width = 28;
  const char* unit = "s";
  int width = 8;
  int decimals = 3;
  int ratio_width = 5;
  int ratio_decimals = 2;
};

// "name  label   1.234 s   peer   0.617 s   ratio  2.00note"; the ratio is 0
// when the peer took no time.
inline void print_ratio(const RatioRow& r, const RatioStyle& s = {}) {
  std::string label(r.label);
  if (!label.empty()) label = " " + label;
  std::printf("%-*.*s%s %*.*f %s   %.*s %*.*f %s   ratio %*.*f%s\n", s.name_width,
              static_cast<int>(r.name.size()), r.name.data(), label.c_str(), s.width, s.decimals,
              r.figure, s.unit, static_cast<int>(r.peer.size()), r.peer.data(), s.width, s.decimals,
              r.peer_figure, s.unit, s.ratio_width, s.ratio_decimals,
              r.peer_figure > 0 ? r.figure / r.peer_figure : 0.0, r.note.c_str());
}

// The mark of a key that took longer than a screen should.
inline std::string over_10_ms(double ms) {
  return ms < 10.0 ? "" : "   (over 10 ms)";
}

}  // namespace bench
