#!/bin/sh
# Runs a fuzz driver once on each of its seeds and regression inputs with
# PLANZOTI_FUZZ_SEED_CHECK set: a driver then ends with status 3 on an
# input it cannot open. An input named "rejected-..." is kept to be refused;
# every other one must open, so a change of a file format that leaves the
# seeds behind fails here instead of leaving the fuzzer at the header check.
# PLANZOTI_FUZZ_LIMITS as for run_fuzzer.sh.
#   check_seeds.sh DRIVER FOLDER...
set -u
limits=${PLANZOTI_FUZZ_LIMITS:--rss_limit_mb=2048}
driver=$1
shift
failed=0
checked=0
for folder in "$@"; do
  [ -d "$folder" ] || continue
  for input in "$folder"/*; do
    [ -f "$input" ] || continue
    checked=$((checked + 1))
    # shellcheck disable=SC2086
    out=$(PLANZOTI_FUZZ_SEED_CHECK=1 "$driver" -timeout=10 $limits "$input" 2>&1)
    status=$?
    case "$(basename "$input")" in
      rejected-*) want=3 ;;
      *) want=0 ;;
    esac
    if [ "$status" -ne "$want" ]; then
      failed=1
      if [ "$status" -eq 3 ]; then
        echo "$input is refused: $(echo "$out" | sed -n 's/^refused: //p')"
      elif [ "$status" -eq 0 ]; then
        echo "$input opens, but its name says it is to be refused"
      else
        echo "$input ends the driver with status $status:"
        echo "$out"
      fi
    fi
  done
done
if [ "$checked" -eq 0 ]; then
  echo "no inputs in $*"
  exit 1
fi
if [ "$failed" -ne 0 ]; then
  echo "Index seeds are made again by make_seeds (tests/fuzz/make_seeds.cpp); others by hand."
fi
exit "$failed"
