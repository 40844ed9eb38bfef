/*
 * Helpers over platform lists: a fill of every leaf at any depth, a move of one element by 1-based
 * positions, and a split and a join of texts by a separator. ARRAY2LIST drops the separator from
 * each text, so LIST2ARRAY can give the texts back.
 */
#include "lib/array/array.h"
#include "platform/core/callstack.h"

using platform::core::Array;
using platform::core::Value;

Value& AMFILL(Value& target, const Value& fill) {
  ROUTINE("AMFILL");
  if (!target.is_array()) {
    target = fill;
    return target;
  }
  // Recursion reaches nested lists; an empty list has no leaves and stays as it is.
  for (Value& element : target.as_array()) AMFILL(element, fill);
  return target;
}

Array& AMMOVE(Array& list, int from, int to) {
  ROUTINE("AMMOVE");
  const int n = static_cast<int>(list.size());
  if (from < 1 || from > n || to < 1 || to > n || from == to) return list;
  Value moved = std::move(list[static_cast<std::size_t>(from - 1)]);
  list.erase(list.begin() + (from - 1));
  // Inserting before the element that stood at `to`: once the element is
  // gone, that element stands one place earlier when it came after `from`.
  const int before = to > from ? to - 2 : to - 1;
  // From 2 to 4 in PQRST: removing Q leaves PRST, before is 2, and inserting there gives PRQST.
  list.insert(list.begin() + before, std::move(moved));
  return list;
}

Value& AMMOVE(Value& list, int from, int to) {
  ROUTINE("AMMOVE");
  // A value that is not a list is returned untouched.
  if (list.is_array()) AMMOVE(list.as_array(), from, to);
  return list;
}

std::vector<std::string> LIST2ARRAY(std::string_view text, std::string_view separator) {
  ROUTINE("LIST2ARRAY");
  std::vector<std::string> out;
  // An empty separator would be found at position 0 each time without shortening the text, so the
  // loop would never end.
  if (separator.empty()) return {std::string(text)};
  std::size_t pos;
  while ((pos = text.find(separator)) != std::string_view::npos) {
    out.emplace_back(text.substr(0, pos));
    text.remove_prefix(pos + separator.size());
  }
  // The rest after the last separator is always added, so "a,b,," ends with two empty pieces.
  out.emplace_back(text);
  return out;
}

std::string ARRAY2LIST(const std::vector<std::string>& texts, std::string_view separator) {
  ROUTINE("ARRAY2LIST");
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += separator;
    std::string t = texts[i];
    if (!separator.empty()) {
      std::size_t pos;
      while ((pos = t.find(separator)) != std::string::npos) t.erase(pos, separator.size());
    }
    out += t;
  }
  return out;
}
