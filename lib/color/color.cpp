/*
 * Derives colour strings by editing their comma-separated elements, and the variants without a
 * colour argument apply this to the console's current colour. split_commas and join_commas undo
 * each other, so untouched elements, empty ones included, keep their text and commas. The setting
 * variants pass the derived string to set_color and return what it answers.
 */
#include "lib/color/color.h"

#include <vector>

#include "platform/console/console.h"
#include "platform/core/callstack.h"

namespace {

std::vector<std::string> split_commas(std::string_view s) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    // The last element runs to the end, so "" gives one empty element and "," gives two.
    const std::size_t comma = s.find(',', start);
    parts.emplace_back(s.substr(start, comma == std::string_view::npos ? s.npos : comma - start));
    if (comma == std::string_view::npos) return parts;
    start = comma + 1;
  }
}

std::string join_commas(const std::vector<std::string>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += ',';
    out += parts[i];
  }
  return out;
}

}  // namespace

std::string GETINVERSO(std::string_view colour) {
  ROUTINE("GETINVERSO");
  std::vector<std::string> parts = split_commas(colour);
  for (std::string& p : parts) {
    // Empty elements are skipped, so ",,," keeps its shape.
    if (p.empty()) continue;
    const std::size_t slash = p.find('/');
    if (slash == std::string::npos) {
      // A foreground alone, "W", becomes "W/".
      p += '/';
    } else {
      // "W+/R" becomes "R/W+".
      p = p.substr(slash + 1) + "/" + p.substr(0, slash);
    }
  }
  return join_commas(parts);
}

std::string GETLAMPEGGIANTE(std::string_view colour) {
  ROUTINE("GETLAMPEGGIANTE");
  const std::size_t comma = colour.find(',');
  // A single pair without a comma is returned unchanged, even with a "/".
  if (comma == std::string_view::npos) return std::string(colour);
  const std::size_t slash = colour.substr(0, comma).find('/');
  if (slash == std::string_view::npos) return std::string(colour);
  std::string out(colour);
  out.insert(slash, 1, '*');
  return out;
}

std::string swap_colour_pairs(std::string_view colour, int n) {
  std::vector<std::string> parts = split_commas(colour);
  if (n < 1 || static_cast<std::size_t>(n) > parts.size()) return std::string(colour);
  // With n equal to 1, the first element is swapped with itself.
  std::swap(parts[0], parts[static_cast<std::size_t>(n) - 1]);
  return join_commas(parts);
}

std::string MYCOLORHIGH(std::string_view colour) {
  ROUTINE("MYCOLORHIGH");
  // split_commas always gives at least one element, so front is valid.
  const std::string first = split_commas(colour).front();
  if (first.find('/') != std::string::npos) return first;
  // "G" gives "N/G+", and "BG,W/N" gives "N/BG+".
  return "N/" + first + "+";
}

std::string GETINVERSO() {
  ROUTINE("GETINVERSO");
  return GETINVERSO(platform::console::console().color());
}

std::string INVERSO(std::string_view colour) {
  ROUTINE("INVERSO");
  return platform::console::console().set_color(GETINVERSO(colour));
}

std::string INVERSO() {
  ROUTINE("INVERSO");
  return INVERSO(platform::console::console().color());
}

std::string GETLAMPEGGIANTE() {
  ROUTINE("GETLAMPEGGIANTE");
  return GETLAMPEGGIANTE(platform::console::console().color());
}

std::string LAMPEGGIANTE(std::string_view colour) {
  ROUTINE("LAMPEGGIANTE");
  return platform::console::console().set_color(GETLAMPEGGIANTE(colour));
}

std::string LAMPEGGIANTE() {
  ROUTINE("LAMPEGGIANTE");
  return LAMPEGGIANTE(platform::console::console().color());
}

std::string SWAPCOLORE(int n) {
  ROUTINE("SWAPCOLORE");
  auto& c = platform::console::console();
  return c.set_color(swap_colour_pairs(c.color(), n));
}
