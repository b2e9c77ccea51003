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
  # Qt 6
  qt6-base-dev qt6-base-private-dev qt6-svg-dev qt6-multimedia-dev qt6-image-formats-plugins
  qt6-tools-dev-tools libqt6svg6 libqt6opengl6-dev qt6-qpa-plugins
  # JSON, secrets
  nlohmann-json3-dev qtkeychain-qt6-dev libsecret-1-dev
  # X11
  libxcb1-dev libxcb-shm0-dev libxcb-xfixes0-dev libxcb-randr0-dev libxcb-xtest0-dev
  libxcb-xinput-dev libxcb-keysyms1-dev libxcb-ewmh-dev libxcb-icccm4-dev libxcb-shape0-dev
  libxcb-composite0-dev libx11-dev libx11-xcb-dev
  # media, audio, text recognition
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  libpulse-dev libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng
  # fonts the editor offers
  fonts-dejavu-core fonts-liberation2 fonts-noto-core fonts-urw-base35 fonts-cantarell
  # tests and benchmarks
  libbenchmark-dev xvfb xauth openbox dbus dbus-x11 gnome-keyring libsecret-tools
  pulseaudio pulseaudio-utils ffmpeg xdotool x11-utils desktop-file-utils time
  libglib2.0-bin gsettings-desktop-schemas dconf-gsettings-backend xfconf libxfconf-0-3
  # peers of the capture benchmark
  maim scrot imagemagick flameshot
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
