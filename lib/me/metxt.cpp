#include "lib/me/metxt.h"

std::string METXT(const std::string& text) {
  if (text.size() > 2 && text[0] == '@') return text.substr(3);
  return text;
}
