#!/bin/sh
# Installs the Debian packages ZERIK needs to build, run and test; only the missing ones.
set -e
PACKAGES="cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev console-setup-linux \
libgtest-dev googletest libbenchmark-dev xvfb xdotool x11-apps hp2xx clang libclang-rt-14-dev \
libx11-dev libxfixes-dev openbox netpbm shared-mime-info desktop-file-utils"
missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0
echo "Installing:$missing"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
