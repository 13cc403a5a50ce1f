#!/usr/bin/env bash
# Installs every Debian package Halvo needs to build, test and run.
# Returns at once when everything is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-pdf-dev qt6-speech-dev
  qt6-multimedia-dev qt6-declarative-dev qt6-image-formats-plugins
  qt6-speech-flite-plugin qt6-speech-speechd-plugin
  qcoro-qt6-dev qtkeychain-qt6-dev libzip-dev
  libpocketsphinx-dev pocketsphinx-en-us
  fonts-inter fonts-material-design-icons-iconfont
  libgl-dev libvulkan-dev lld
  dbus dbus-x11 gnome-keyring libsecret-tools
  xvfb xauth chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
