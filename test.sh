#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
sorvane_install_packages "${SORVANE_BUILD_PACKAGES[@]}" "${SORVANE_RUN_PACKAGES[@]}" "${SORVANE_TEST_PACKAGES[@]}"
sorvane_build
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure --timeout 600 "$@"
