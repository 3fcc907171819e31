# The Debian packages that the scripts need, and what finds and installs them.
# Source this file, then: ensure_packages pkg... installs those that are
# missing, with apt-get (through sudo when not root).

# Usage: missing_packages <package>...: prints, one a line, each package that
# is neither installed nor provided by an installed package. Debian 13 renamed
# many libraries for its 64-bit time and keeps the old names as names the new
# packages provide (libpipewire-0.3-0t64 provides libpipewire-0.3-0). One
# query of dpkg answers for all of them.
missing_packages() {
    dpkg-query -W -f='${Status}\t${Package}\t${Provides}\n' 2>/dev/null |
        awk -F '\t' -v wanted="$*" '
            $1 ~ / installed$/ {
                names[$2] = 1
                count = split($3, provided, ",")
                for (i = 1; i <= count; i++) {
                    sub(/\(.*/, "", provided[i])
                    gsub(/ /, "", provided[i])
                    names[provided[i]] = 1
                }
            }
            END {
                count = split(wanted, packages, " ")
                for (i = 1; i <= count; i++) if (!(packages[i] in names)) print packages[i]
            }'
}

# Usage: package_installed <package>; also tells which sound server a desktop has.
package_installed() {
    [ -z "$(missing_packages "$1")" ]
}

ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ "${#missing[@]}" -eq 0 ] && return 0
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Missing packages and no sudo to install them; as root, run: apt-get update && apt-get install ${missing[*]}" >&2
            return 1
        fi
        sudo=(sudo)
    fi
    echo "Installing ${missing[*]} ..."
    # Another install on the machine (a desktop's updater, a second run)
    # holds apt's lock for a while; wait for it rather than fail.
    local wait=(-o DPkg::Lock::Timeout=600)
    "${sudo[@]}" apt-get "${wait[@]}" update -q
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait[@]}" install -y -q "${missing[@]}"
}

# What building the program and its tests needs (Xlib: a test closes the
# program's window on Xvfb as a window manager would; xcb: the start-up
# benchmark watches the program's window come up; Wayland's client library,
# its scanner and the window manager's protocol: the program asks a Wayland
# compositor how much room it gives a window).
BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
    libgl-dev libpulse-dev libpipewire-0.3-dev libx11-dev libxcb1-dev
    libwayland-dev libwayland-bin wayland-protocols)
# What the program needs to run: a sound server to talk to, fonts to draw with
# (Liberation Sans stands in for the layout's font, whose widths it comes near),
# the opener of the About window's links.
RUN_PACKAGES=(libqt6widgets6 libpulse0 libpipewire-0.3-0 fonts-dejavu-core fonts-liberation2 xdg-utils)
# What the test suite needs besides: an X server for screenshots, the
# validators of the menu entry and the software-centre description, clang
# for the fuzz build (its runtimes: clang_runtime_package); the desktops
# the program is tried on: a window manager with a desktop panel, a Wayland
# compositor with Qt's Wayland support, the accessibility bus a screen reader
# reads and the screen reader itself. Its private sound servers are chosen by
# scripts/lib/private-sound.sh.
TEST_PACKAGES=(xvfb xauth x11-utils imagemagick xdotool tint2
    desktop-file-utils appstream
    clang
    openbox weston qt6-wayland dbus at-spi2-core python3 python3-pyatspi gir1.2-atspi-2.0 orca)
# The checker of the Debian package, and the definitions of the locales that
# the number tests run in.
TEST_PACKAGES+=(lintian locales)
# The styles and dark palettes the windows are looked at in: GNOME's Adwaita
# and Adwaita-Dark for Qt, and Qt's GTK platform theme with GTK's dark Adwaita.
TEST_PACKAGES+=(adwaita-qt6 qt6-gtk-platformtheme gnome-themes-extra)
# The desktops stage's: KDE Plasma's compositor with XWayland, Plasma's shell
# and panel, and the activity service the shell waits for; Qt 5's Wayland
# support for the shell itself (about 700 packages, ten minutes on a fresh
# Debian 12).
DESKTOP_PACKAGES=(kwin-wayland xwayland plasma-workspace plasma-desktop kactivitymanagerd qtwayland5)

# The libFuzzer and sanitizer runtimes of the clang that is installed, whose
# version each Debian release sets.
clang_runtime_package() {
    local version
    version=$(clang -dumpversion) || return 1
    echo "libclang-rt-${version%%.*}-dev"
}
