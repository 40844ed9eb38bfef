// The seed of a randomised test: PLANZOTI_TEST_SEED when set, so a failure
// can be replayed, else a fresh one. Tests show it in their failure trace.
#pragma once

#include <cstdlib>
#include <random>
#include <string>

namespace platform::os::testing {

inline constexpr const char* kSeedVariable = "PLANZOTI_TEST_SEED";

inline unsigned test_seed() {
  if (const char* text = std::getenv(kSeedVariable); text != nullptr && *text != '\0')
    return static_cast<unsigned>(std::strtoul(text, nullptr, 10));
  return std::random_device{}();
}

// "seed 123 (PLANZOTI_TEST_SEED=123 replays it)", for SCOPED_TRACE.
inline std::string seed_trace(unsigned seed) {
  const std::string n = std::to_string(seed);
  return "seed " + n + " (" + kSeedVariable + "=" + n + " replays it)";
}

}  // namespace platform::os::testing
