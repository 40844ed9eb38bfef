#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
set -eu
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLANZOTI_SANITIZE=ON >/dev/null
cmake --build build-test
cd build-test
ctest --output-on-failure --timeout 600 -j "$(nproc)"
