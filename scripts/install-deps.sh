#!/usr/bin/env bash
# Installs the Debian 12 packages Quibra builds, runs and tests with.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build ccache pkg-config clang-format
  # the sanitizer build and fuzz targets: clang with libFuzzer and the
  # sanitizer runtimes, llvm-symbolizer for readable reports
  clang libclang-rt-14-dev llvm
  # the linker of both builds
  lld
  # Qt 6
  qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-multimedia-dev qt6-image-formats-plugins
  qt6-tools-dev-tools libqt6svg6 libqt6opengl6-dev qt6-qpa-plugins
  # the web engine of hosted pages (a plugin loaded on first use)
  qt6-webengine-dev
  # JSON, secrets
  nlohmann-json3-dev qtkeychain-qt6-dev libsecret-1-dev
  # X11
  libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-randr0-dev libxcb-xtest0-dev
  libxcb-xinput-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-shape0-dev
  libxcb-composite0-dev libxcb-damage0-dev libx11-dev libx11-xcb-dev
  # key symbol names, for desktops that bind our shortcuts themselves
  libxkbcommon-dev
  # media, audio, text recognition
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libpulse-dev libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng
  # PNG writing of captures (deflate in stripes), thumbnails read down from PNGs
  zlib1g-dev libpng-dev
  # the compressed frames a Scroll Snip keeps until it is stitched
  libzstd-dev
  # fonts the editor offers
  fonts-dejavu-core fonts-liberation2 fonts-noto-core fonts-urw-base35 fonts-cantarell
  # tests and benchmarks
  libbenchmark-dev xvfb xauth openbox dbus dbus-x11 gnome-keyring libsecret-tools
  pulseaudio pulseaudio-utils ffmpeg xdotool x11-utils desktop-file-utils time trayer
  # a desktop's notices, which the floating cards keep clear of
  notification-daemon
  # a desktop of two monitors for the multi-monitor tests: Xorg with the dummy
  # driver (Xvfb ignores RandR monitors), xrandr to cut its screen in two
  xserver-xorg-core xserver-xorg-video-dummy x11-xserver-utils
  libglib2.0-bin gsettings-desktop-schemas dconf-gsettings-backend xfconf libxfconf-0-3
  # peers of the capture benchmark
  maim scrot imagemagick flameshot
  # a real browser: the pages of the text recognition benchmark, and the end-to-end
  # Scroll Snip benchmark and its test (its headless render as the truth,
  # documentation pages to scroll: Sphinx, DocBook manuals, gtk-doc, the Debian
  # and Developer's References; the Node.js API pages are unpacked below)
  chromium python3-numpy python3-pil python3.11-doc cmake-doc
  valgrind libglib2.0-doc debian-reference-en developers-reference
  # the tests' headless Wayland session (scripts/wayland-session): sway with
  # Xwayland, PipeWire, the desktop portal; grim, the peer of its benchmark
  sway xwayland swaybg grim pipewire wireplumber
  xdg-desktop-portal xdg-desktop-portal-wlr xdg-desktop-portal-gtk fuse3
  # PipeWire's pulse server, which the recorder's sound tests also run
  # against (privately; it installs beside PulseAudio and starts only
  # when asked)
  pipewire-pulse
  # screen casts: frames through PipeWire; the tests' headless GNOME session
  # (mutter and the portal's GNOME backend), whose casts need no GPU
  libpipewire-0.3-dev mutter xdg-desktop-portal-gnome
  # GNOME's keybinding settings schema, for the custom shortcuts test
  gnome-settings-daemon-common
  # its dialogs (remote desktop, the monitor chooser) answered through AT-SPI
  python3-pyatspi
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The upload tests' fake web service (tests/service) runs on Node.js with
# packages from npm; its tus server needs Node.js 20.19 or newer.
NODE_MIN=20.19.0
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  for p in nodejs npm; do
    # A Node.js build that bundles npm provides "npm" without the package.
    if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then missing+=("$p"); fi
  done
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# wlroots compositors refuse to run as root: the Wayland test session runs
# its compositor as this unprivileged user when the tests run as root.
if [ "$(id -u)" -eq 0 ] && ! id quibra-wl >/dev/null 2>&1; then
  useradd --system --no-create-home --shell /usr/sbin/nologin quibra-wl
fi

node_version=$(node --version 2>/dev/null | sed 's/^v//')
if [ -z "$node_version" ] ||
  [ "$(printf '%s\n%s\n' "$NODE_MIN" "$node_version" | sort -V | head -n 1)" != "$NODE_MIN" ]; then
  echo "install-deps: Node.js ${node_version:-(none)} is too old: the fake web service of the upload tests" >&2
  echo "  (tests/service, @tus/server) needs Node.js $NODE_MIN or newer. Debian 12's own nodejs is 18." >&2
  echo "  Install Node.js 20.19 or newer (nodejs 20 or 22 packages for Debian 12) and run this again." >&2
  exit 1
fi

# The Scroll Snip bench's Node.js API pages come from Debian's nodejs-doc, which
# is unpacked into a folder of its own instead of installed: installing it
# pulls in Debian's Node.js 18 in place of the newer Node.js the fake web
# service needs.
bench_docs=/var/cache/quibra-bench/nodejs-doc
if [ ! -d /usr/share/doc/nodejs/api ] && [ ! -d "$bench_docs/usr/share/doc/nodejs/api" ]; then
  debs=$(mktemp -d)
  if (cd "$debs" && apt-get download -qq nodejs-doc >/dev/null 2>&1); then
    $SUDO mkdir -p "$bench_docs"
    $SUDO dpkg-deb -x "$debs"/nodejs-doc_*.deb "$bench_docs"
  else
    echo "install-deps: nodejs-doc could not be downloaded; the Scroll Snip bench skips the Node.js pages" >&2
  fi
  rm -rf "$debs"
fi

# npm ci only when the lock file changed since the last install.
service_dir="$(cd "$(dirname "$0")/.." && pwd)/tests/service"
stamp="$service_dir/node_modules/.quibra-lock.sha256"
lock_sum=$(sha256sum "$service_dir/package-lock.json" | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_sum" ]; then
  echo "install-deps: installing the fake web service's npm packages (npm ci)"
  (cd "$service_dir" && npm ci --no-audit --no-fund --loglevel=error)
  echo "$lock_sum" >"$stamp"
fi
