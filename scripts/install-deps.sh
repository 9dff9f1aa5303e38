#!/usr/bin/env bash
# Installs every Debian package that building, testing and running EVOKA needs.
# Idempotent: packages already present are left alone; apt-get update runs once, and only when
# something is missing. Works as root and through sudo.
#   install-deps.sh           the packages of this machine's own builds
#   install-deps.sh ARCH      those of the i386 or arm64 test legs (scripts/ci-ARCH.sh): the
#                             cross compiler and the libraries of that architecture, which is
#                             added to dpkg first (and qemu-user to run arm64 programs)
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  # wave audio
  libasound2-dev
  # the ASIO-type host over JACK, and the JACK server the tests start with its dummy driver
  libjack-jackd2-dev jackd2
  # tests, benchmarks, fuzzing
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # screen layer: window, font, PNG dumps; a real window in tests (Xvfb, xwd, xdotool)
  libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev libpng-dev fonts-dejavu-core
  xvfb x11-apps xdotool
  # the FFT benchmark's reference
  libfftw3-dev
  # the desktop's file chooser over the session bus (sd-bus); a private bus in its tests
  libsystemd-dev dbus-daemon
  # the PDF report (cairo); tests render prints and reports with Ghostscript and poppler
  libcairo2-dev ghostscript poppler-utils
  # the tidy-export test reads the long CSV with Python's csv module
  python3
  # the Debian package (scripts/package.sh) and its check (scripts/ci-package.sh): dpkg-shlibdeps,
  # manual pages from scdoc and man to render them, lintian, the desktop entry's, AppStream's,
  # the icon's and the MIME types' validators (gio tells a file's type by magic)
  dpkg-dev scdoc man-db lintian desktop-file-utils appstream libxml2-utils shared-mime-info
  libglib2.0-bin
)

foreign=${1:-}
if [ -n "$foreign" ]; then
  libraries=(libsdl2-dev libx11-dev libfreetype-dev libfontconfig-dev libpng-dev libasound2-dev
             libgtest-dev libgmock-dev libsystemd-dev libcairo2-dev libjack-jackd2-dev)
  case "$foreign" in
    # Debian's multilib compilers (g++-multilib) cannot be installed beside the aarch64 cross
    # compiler; the i686 cross compiler can, and makes the same 32-bit code.
    i386)  packages=(g++-i686-linux-gnu) ;;
    arm64) packages=(g++-aarch64-linux-gnu qemu-user) ;;
    *) echo "install-deps: unknown architecture '$foreign' (i386, arm64)" >&2; exit 2 ;;
  esac
  packages+=("${libraries[@]/%/:$foreign}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null 2>&1; then
  sudo=(sudo)
else
  echo "install-deps: missing packages (${missing[*]}) and no sudo to install them" >&2
  exit 1
fi
if [ -n "$foreign" ] && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
  "${sudo[@]}" dpkg --add-architecture "$foreign"
fi
echo "install-deps: installing ${missing[*]}"
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
