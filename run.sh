#!/bin/sh
# Builds the program and starts it in its own working folder ./run, where it
# keeps main.ini and its tables.
set -eu
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLANZOTI_TESTS=OFF >/dev/null
cmake --build build --target planzoti
mkdir -p run
chmod 700 run
cd run
exec ../build/shell/planzoti "$@"
