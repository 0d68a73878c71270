# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
# shellcheck shell=bash
set -euo pipefail

TAVLIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
TAVLIN_BUILD=${TAVLIN_BUILD:-$TAVLIN_ROOT/build}

# Debian packages needed to build and run Tavlin.
TAVLIN_BUILD_PACKAGES=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-translations-l10n
    libsqlite3-dev libxcb1-dev fonts-liberation fonts-dejavu-core
)
# Further packages for the test suites (a real X server, a window manager, a tray host, PDF tools).
TAVLIN_TEST_PACKAGES=(
    xvfb xauth xdotool x11-utils x11-xkb-utils x11-xserver-utils imagemagick openbox trayer python3 iproute2
    poppler-utils desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin
    cups cups-client cups-filters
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

# tavlin_build [extra cmake options...]
tavlin_build() {
    local jobs
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake -S "$TAVLIN_ROOT" -B "$TAVLIN_BUILD" -G Ninja "$@" >/dev/null
    cmake --build "$TAVLIN_BUILD" --parallel "$jobs"
}
