#!/usr/bin/env bash
# Installs the Debian packages the editor and its tests need, and any named as arguments; quick
# when all are present.
set -euo pipefail
packages=(cmake ninja-build g++ qt6-base-dev libqt6opengl6-dev libglu1-mesa-dev libgl1-mesa-dri
  xvfb xauth "$@")
# One query for all of them: this runs on every start of the editor.
installed=$(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
# The abbreviation is the wanted state (i, or h for a package held at its version), the state
# (i: installed) and an error flag, a space when all is well.
missing=()
for p in "${packages[@]}"; do
  grep -qx "$p .i *" <<<"$installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
