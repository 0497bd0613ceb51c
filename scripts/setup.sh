#!/bin/sh
# Installs the missing Debian packages ZERIK needs: "run" (the default) what building and running
# the editor needs, "deb" that and what building its Debian package needs, "test" all that and
# what the tests and measurements need besides.
set -e
RUN_PACKAGES="cmake make g++ pkg-config libsdl2-dev libpng-dev zlib1g-dev console-setup-linux \
libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core"
TEST_PACKAGES="libgtest-dev googletest libbenchmark-dev xvfb xdotool x11-apps x11-utils x11-xkb-utils hp2xx clang \
libclang-rt-14-dev python3 poppler-utils libreoffice-writer libreoffice-draw libx11-dev libxfixes-dev \
openbox netpbm ghostscript shared-mime-info desktop-file-utils xdg-utils libglib2.0-bin file man-db lintian gnuplot-nox plotutils fig2dev pstoedit \
inkscape python3-lxml python3-cssselect python3-numpy dia survex"
DEB_PACKAGES="dpkg-dev"
case "${1:-run}" in
  run) PACKAGES="$RUN_PACKAGES" ;;
  deb) PACKAGES="$RUN_PACKAGES $DEB_PACKAGES" ;;
  test) PACKAGES="$RUN_PACKAGES $DEB_PACKAGES $TEST_PACKAGES" ;;
  *) echo "usage: setup.sh [run|deb|test]" >&2; exit 2 ;;
esac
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
