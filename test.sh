#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test. Exits non-zero on
# any failure.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
sorvane_install_packages "${SORVANE_BUILD_PACKAGES[@]}" "${SORVANE_RUN_PACKAGES[@]}" "${SORVANE_TEST_PACKAGES[@]}"
sorvane_build
export QT_QPA_PLATFORM=offscreen

# The player tests play real songs, which needs an audio output: where no sound server
# answers, start a PulseAudio daemon with only a null sink for this run and end it
# afterwards. SORVANE_TEST_SOUND_SERVER=0 leaves the machine alone (those cases skip).
if [ "${SORVANE_TEST_SOUND_SERVER:-1}" != 0 ] && command -v pulseaudio >/dev/null &&
    ! pactl info >/dev/null 2>&1; then
    # As root PulseAudio warns and goes on; --log-level keeps the run quiet.
    if pulseaudio --daemonize=yes --exit-idle-time=-1 --log-level=error -n \
        --load=module-null-sink --load=module-native-protocol-unix; then
        trap 'pulseaudio --kill 2>/dev/null || true' EXIT
    else
        echo "No null audio sink could be started; the playback tests will skip." >&2
    fi
fi

cd build
ctest --output-on-failure --timeout 600 "$@"
