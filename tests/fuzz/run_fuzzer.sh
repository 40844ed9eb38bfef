#!/bin/sh
# Runs one fuzz driver as a test: every saved regression input once, then a
# fixed number of inputs mutated from a copy of its seeds (the seeds in the
# checkout are never written to). A crash leaves its input in the work
# folder and fails the test. PLANZOTI_FUZZ_LIMITS, when set, gives the
# driver's memory limits in place of the common ones.
#   run_fuzzer.sh DRIVER SEEDS REGRESSIONS WORK RUNS
set -eu
driver=$1 seeds=$2 regressions=$3 work=$4 runs=$5
limits=${PLANZOTI_FUZZ_LIMITS:--rss_limit_mb=2048}
rm -rf "$work"
mkdir -p "$work/corpus"
cp "$seeds"/* "$work/corpus/"
cd "$work"
if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
  # shellcheck disable=SC2086
  "$driver" -timeout=10 $limits "$regressions"/*
fi
# shellcheck disable=SC2086
exec "$driver" -runs="$runs" -seed=1 -timeout=10 $limits -artifact_prefix="$work/" corpus
