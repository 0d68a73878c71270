# Shared by scripts/run and scripts/test: install what is missing, then configure and build.
# Each script has a build folder of its own, so neither undoes the other's work:
#   build/run   optimised program, no tests       (scripts/run;  TAVLIN_RUN_BUILD overrides it)
#   build/test  sanitizers, tests and benchmarks  (scripts/test; TAVLIN_TEST_BUILD overrides it)
#   build/test-clang  the core library with clang++ (scripts/test; TAVLIN_CLANG_BUILD overrides it)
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
    libsqlite3-dev libxcb1-dev qtkeychain-qt6-dev fonts-liberation fonts-dejavu-core fonts-noto-color-emoji
)
# Further packages for the test suites (a real X server, a window manager, a tray host, PDF tools).
TAVLIN_TEST_PACKAGES=(
    xvfb xauth xdotool x11-utils x11-xkb-utils x11-xserver-utils imagemagick openbox trayer python3 iproute2
    poppler-utils desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl libglib2.0-bin
    cups cups-client cups-filters appstream dpkg-dev groff-base util-linux lintian clang
    # The accessibility bus, for the suites that find controls the way a screen reader does.
    at-spi2-core python3-pyatspi
    # The desktops people run, headless (scripts/with-gnome-shell, scripts/with-kwin): GNOME with
    # and without the AppIndicator extension, KDE's window manager, XWayland for the program,
    # PipeWire for the compositor's pointer, Qt's Wayland platform for a start that asks for it.
    gnome-shell gnome-shell-extension-appindicator gnome-screenshot kwin-wayland xwayland
    dbus-daemon dconf-service dconf-gsettings-backend pipewire-bin qt6-wayland procps
    # A WebDAV server with TLS and a secret store, for keeping notes in step between computers.
    apache2 openssl gnome-keyring libsecret-tools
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
    # sudo passes no environment by default: the variable goes in through env.
    local sudo=(env DEBIAN_FRONTEND=noninteractive)
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            {
                echo "These Debian packages are missing, and sudo is not installed to install them:"
                echo "  ${missing[*]}"
                echo "Install them as root, for example:"
                echo "  su -c 'apt-get install --no-install-recommends ${missing[*]}'"
                echo "or install sudo and give yourself the right to use it, as root:"
                echo "  apt-get install sudo && adduser $(id -un 2>/dev/null || echo YOU) sudo"
                echo "then log in again and run $(basename "$0") once more."
            } >&2
            exit 1
        fi
        sudo=(sudo "${sudo[@]}")
    fi
    echo "Installing missing packages: ${missing[*]}"
    # The suites run a private cupsd and a private Apache of their own; a CUPS or an Apache that
    # comes in with them is not to stay running and start with the system. One that was there
    # before is left as it was.
    local installs_cups=0 installs_apache=0
    if printf '%s\n' "${missing[@]}" | grep -qx 'cups'; then
        installs_cups=1
    fi
    if printf '%s\n' "${missing[@]}" | grep -qx 'apache2'; then
        installs_apache=1
    fi
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
    if [ $installs_cups -eq 1 ] && command -v systemctl >/dev/null 2>&1; then
        "${sudo[@]}" systemctl disable --now cups.service cups.socket cups.path cups-browsed.service \
            >/dev/null 2>&1 || true
    fi
    if [ $installs_apache -eq 1 ] && command -v systemctl >/dev/null 2>&1; then
        "${sudo[@]}" systemctl disable --now apache2.service >/dev/null 2>&1 || true
    fi
}

# tavlin_build FOLDER [extra cmake options...]
tavlin_build() {
    local dir=$1 jobs
    shift
    jobs=$(nproc 2>/dev/null || echo 2)
    cmake -S "$TAVLIN_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" --parallel "$jobs"
}
