#!/usr/bin/env bash
# Installs every Debian 12 package the build, the tests and the program need.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config git tzdata ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-image-formats-plugins libgl-dev
  libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev libboost1.74-dev
  rapidjson-dev libsqlite3-dev sqlite3 libsodium-dev libpq-dev postgresql haproxy
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core
  libzint-dev poppler-utils zbar-tools libdeflate-dev vde2
  python3-openpyxl
  libsystemd-dev dpkg-dev file lintian desktop-file-utils appstream systemd man-db
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
