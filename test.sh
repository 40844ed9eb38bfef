#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs every test.
set -eu
cd "$(dirname "$0")"
scripts/deps.sh
# A compiler cache, where the machine has one, makes a second build quick.
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
# shellcheck disable=SC2086
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLANZOTI_SANITIZE=ON $launcher >/dev/null
cmake --build build-test
cd build-test
ctest --output-on-failure --timeout 600 -j "$(nproc)"
