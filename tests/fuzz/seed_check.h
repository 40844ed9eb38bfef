// The answer of a driver to an input it cannot open, which the seed check
// (check_seeds.sh) looks for.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// A driver that cannot open what the input gives it returns this. Under
// the seed check it ends the run at once with status 3 and the reason, so
// a seed that no longer opens (a format changed under it) is found.
inline int refused(const std::string& why) {
  static const bool checking = std::getenv("PLANZOTI_FUZZ_SEED_CHECK") != nullptr;
  if (checking) {
    std::fprintf(stderr, "refused: %s\n", why.c_str());
    std::fflush(stderr);
    std::_Exit(3);
  }
  return 0;
}

}  // namespace fuzz
