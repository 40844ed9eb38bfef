#!/bin/sh
# Runs one fuzz driver as a test: every saved regression input once, then a
# fixed number of inputs mutated from a copy of its seeds (the seeds in the
# checkout are never written to). A crash leaves its input in the work
# folder and fails the test.
#   run_fuzzer.sh DRIVER SEEDS REGRESSIONS WORK RUNS
set -eu
driver=$1 seeds=$2 regressions=$3 work=$4 runs=$5
rm -rf "$work"
mkdir -p "$work/corpus"
cp "$seeds"/* "$work/corpus/"
cd "$work"
if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
  "$driver" -timeout=10 -rss_limit_mb=2048 "$regressions"/*
fi
exec "$driver" -runs="$runs" -seed=1 -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$work/" corpus
