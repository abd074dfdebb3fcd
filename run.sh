#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
sorvane_install_packages "${SORVANE_BUILD_PACKAGES[@]}" "${SORVANE_RUN_PACKAGES[@]}"
sorvane_build --target sorvane
exec build/bin/sorvane "$@"
