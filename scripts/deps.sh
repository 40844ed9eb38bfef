#!/bin/sh
# Installs the Debian packages the build and the tests need, only those
# missing; nothing is asked of the network when all are present.
set -eu

PACKAGES="
  g++ cmake ninja-build make pkg-config clang-16 libclang-rt-16-dev
  zlib1g-dev libminizip-dev libhpdf-dev libmxml-dev libncurses-dev libfmt-dev
  googletest libgtest-dev libgmock-dev libsqlite3-dev
  libsodium-dev
  python3 python3-lxml python3-dbfread python3-dbf python3-stdnum python3-openpyxl python3-dateutil python3-odf
  libxml2-utils tmux unzip p7zip-full qpdf poppler-utils fonts-dejavu-core
"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

echo "Installing:$missing"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1; then
  SUDO="sudo"
else
  echo "These packages are missing and neither root nor sudo is available:$missing" >&2
  exit 1
fi
$SUDO apt-get update
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y $missing
