#!/usr/bin/env bash
# Installs the Debian packages Quorvale needs to build, run and test.
# Quiet and quick when everything is already there.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libcurl4-openssl-dev libzip-dev zlib1g-dev libjpeg62-turbo-dev libsodium-dev
  googletest libgtest-dev libgmock-dev
  python3 python3-pyftpdlib vsftpd curl unzip zip
  clang libclang-rt-14-dev
  xvfb xauth x11-utils imagemagick
  fontconfig fonts-wine fonts-liberation2
  fusefat dosfstools
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -ne 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The window's faces are Tahoma and Arial. fonts-wine ships a Tahoma with
# the same metrics but keeps it in Wine's own folder, out of fontconfig's
# sight: it is linked into the local fonts folder. (Arial is taken care of
# by fontconfig, which puts Liberation Sans in its place.)
TAHOMA_DIR=/usr/local/share/fonts/wine-tahoma
if [ ! -e "$TAHOMA_DIR/tahoma.ttf" ]; then
  $SUDO mkdir -p "$TAHOMA_DIR"
  $SUDO ln -sf /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf "$TAHOMA_DIR/"
  $SUDO fc-cache -f /usr/local/share/fonts >/dev/null
fi
