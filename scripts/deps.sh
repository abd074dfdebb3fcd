# Installs the Debian packages the project needs, only those missing, so that a second
# run on a ready machine costs nothing. Sourced by run.sh and test.sh.

SORVANE_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-webengine-dev qt6-multimedia-dev libgl-dev
    libcurl4-openssl-dev libcpp-httplib-dev libtag1-dev libmp3lame-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
SORVANE_RUN_PACKAGES=(
    qt6-qpa-plugins libqt6webenginecore6-bin fonts-noto-cjk
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good
)
SORVANE_TEST_PACKAGES=(
    pulseaudio curl aria2 wrk
)

sorvane_missing_packages() {
    local p
    for p in "$@"; do
        if [ "$(dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null)" != "ii " ]; then
            printf '%s\n' "$p"
        fi
    done
}

sorvane_install_packages() {
    local missing
    mapfile -t missing < <(sorvane_missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds the given targets into build/.
sorvane_build() {
    local werror=OFF
    [ "${CI:-}" = "true" ] && werror=ON
    if [ ! -f build/build.ninja ] || [ "$(cat build/.sorvane-werror 2>/dev/null)" != "$werror" ]; then
        cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSORVANE_WERROR="$werror"
        echo "$werror" > build/.sorvane-werror
    fi
    cmake --build build "$@"
}
