# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
# Each script has a build folder of its own, so neither undoes the other's work:
#   build/run   optimised program, no tests       (scripts/run;  TAVLIN_RUN_BUILD overrides it)
#   build/test  sanitizers, tests and benchmarks  (scripts/test; TAVLIN_TEST_BUILD overrides it)
# shellcheck shell=bash
set -euo pipefail

TAVLIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TAVLIN_RUN_BUILD=${TAVLIN_RUN_BUILD:-$TAVLIN_ROOT/build/run}
TAVLIN_TEST_BUILD=${TAVLIN_TEST_BUILD:-$TAVLIN_ROOT/build/test}

# Debian packages needed to build and run Tavlin: the tool chain, Qt, SQLite, fonts with umlauts
# and a colour emoji font, so that notes show every character people type into them.
TAVLIN_BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-translations-l10n
    libsqlite3-dev libxcb1-dev fonts-liberation fonts-dejavu-core fonts-noto-color-emoji
)
# Further packages for the test suites (a real X server, a window manager, a tray host, PDF tools).
TAVLIN_TEST_PACKAGES=(
    xvfb xauth xdotool x11-utils x11-xkb-utils x11-xserver-utils imagemagick openbox trayer python3 iproute2
    poppler-utils desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin
    cups cups-client cups-filters appstream dpkg-dev groff-base util-linux
)

tavlin_install_packages() {
    local missing=()
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$p")
        fi
    done
    if [ ${#missing[@]} -eq 0 ]; then
        return 0
    fi
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# tavlin_build FOLDER [extra cmake options...]
tavlin_build() {
    local dir=$1 jobs
    shift
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake -S "$TAVLIN_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" --parallel "$jobs"
}
