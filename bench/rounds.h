// Rounds of a job and its peer taken in turns on a machine that may be
// shared: a burst of load, or a lucky quiet moment, falls on a round and
// not on the job. The rounds are held one against the other by the ratio
// of job to peer, and the middle one by that ratio stands for them all.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace bench {

struct Round {
  double job = 0, peer = 0;
  double ratio() const { return job / peer; }
};

// The round in the middle of `rounds` by ratio (there is at least one).
inline Round middle_round(std::vector<Round> rounds) {
  std::sort(rounds.begin(), rounds.end(),
            [](const Round& a, const Round& b) { return a.ratio() < b.ratio(); });
  return rounds[rounds.size() / 2];
}

}  // namespace bench
