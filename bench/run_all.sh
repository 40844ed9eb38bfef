#!/bin/bash
# Every benchmark once, each at its own default size in a folder of its own,
# with the load average before and after; the start-up benchmark runs on the
# folder the whole-folder jobs benchmark leaves. With --load, a busy loop
# runs on every core for the length of the run. The last lines list the
# benchmarks that missed a goal (exit 1) or failed; the script exits 1 if
# any did.
#
#   bench/run_all.sh [--load] [build folder, build-rel]
set -u
load=0
if [ "${1:-}" = "--load" ]; then
  load=1
  shift
fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$source_dir/build-rel}

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPLANZOTI_BENCH=ON >/dev/null &&
  cmake --build "$build" -j"$(nproc)" >/dev/null || {
  echo "the Release build with the benchmarks failed" >&2
  exit 2
}

work=$(mktemp -d /tmp/run_all_bench.XXXXXX)
busy=()
cleanup() {
  for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
if [ $load = 1 ]; then
  for _ in $(seq 1 "$(nproc)"); do
    (while :; do :; done) &
    busy+=($!)
  done
fi

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)$([ $load = 1 ] && echo ", a busy loop on each of $(nproc) cores")"
missed=()
for program in "$build"/bench/*_bench; do
  name=$(basename "$program")
  echo "== $name"
  started=$SECONDS
  if [ "$name" = folder_jobs_bench ]; then
    "$program" 1 "$work/practice"
  else
    "$program"
  fi
  status=$?
  echo "   ($((SECONDS - started)) s)"
  [ $status = 0 ] || missed+=("$name (exit $status)")
done
echo "== startup_bench.sh"
"$source_dir/bench/startup_bench.sh" "$build/shell/planzoti" "$work/practice" || missed+=("startup_bench.sh")
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ ${#missed[@]} -gt 0 ]; then
  printf 'missed: %s\n' "${missed[@]}"
  exit 1
fi
echo "every goal met"
