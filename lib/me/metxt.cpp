/*
 * Returns the text past its first three characters when it starts with "@".
 */
#include "lib/me/metxt.h"
#include "platform/core/callstack.h"

std::string METXT(const std::string& text) {
  ROUTINE("METXT");
  if (text.size() > 2 && text[0] == '@') return text.substr(3);
  return text;
}
