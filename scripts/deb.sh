#!/bin/sh
# Builds the Debian package zerik_<version>_<arch>.deb in BUILD (default build-deb): the program
# configured for /usr with Debian's build flags, installed into BUILD/root, the files put where
# Debian wants them, Depends from dpkg-shlibdeps plus what the program opens by name at run time.
# The MIME and desktop databases are brought up to date by the triggers of shared-mime-info and
# desktop-file-utils when dpkg unpacks the files; the package has no maintainer scripts.
set -e
src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-deb}
mkdir -p "$build"
build=$(cd "$build" && pwd)
maintainer=${DEB_MAINTAINER:-ZERIK developers <zerik@example.org>}

# Hardened as Debian's own packages are; the libraries come as shared ones, so that dpkg-shlibdeps
# sees them and no copy of zlib or libpng is carried inside the program.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cxxflags=$(dpkg-buildflags --get CXXFLAGS)
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr \
  -DZERIK_TESTS=OFF -DZERIK_LINK_ARCHIVES=OFF \
  -DCMAKE_CXX_FLAGS="$cppflags $cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" > "$build/configure.log"
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target zerik

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")-1
arch=$(dpkg --print-architecture)
# The tree dpkg-shlibdeps expects for the package zerik: debian/zerik beside debian/control.
root=$build/debian/zerik
rm -rf "$root"
umask 022
DESTDIR=$root cmake --install "$build" > "$build/install.log"

strip --remove-section=.comment --remove-section=.note --strip-unneeded "$root/usr/bin/zerik"
gzip -9n "$root/usr/share/man/man1/zerik.1"
doc=$root/usr/share/doc/zerik
mkdir -p "$doc" "$root/usr/share/lintian/overrides"
cp "$src/packaging/copyright" "$doc/copyright"
cp "$src/packaging/lintian-overrides" "$root/usr/share/lintian/overrides/zerik"
# The changelog's date is the last commit's, so that the same sources give the same package.
date=$(git -C "$src" log -1 --format=%aD 2>/dev/null || true)
[ -n "$date" ] || date=$(date -R)
printf 'zerik (%s) unstable; urgency=medium\n\n  * Package built from the ZERIK %s source tree.\n\n -- %s  %s\n' \
  "$version" "${version%-1}" "$maintainer" "$date" > "$doc/changelog.Debian"
gzip -9n "$doc/changelog.Debian"
find "$root" -type d -exec chmod 0755 {} +
find "$root" -type f -exec chmod 0644 {} +
chmod 0755 "$root/usr/bin/zerik"

# dpkg-shlibdeps finds the package's tree by its DEBIAN folder and its name in debian/control.
mkdir -p "$root/DEBIAN"
printf 'Source: zerik\n\nPackage: zerik\nArchitecture: any\n' > "$build/debian/control"
linked=$(cd "$build" && dpkg-shlibdeps -O debian/zerik/usr/bin/zerik | sed -n 's/^shlibs:Depends=//p')
# Opened by name at run time: SDL2 (the window), the console fonts and DejaVu Sans Mono (exports).
depends="$linked, libsdl2-2.0-0, console-setup-linux, fonts-dejavu-core"

(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$root/DEBIAN/md5sums"
size=$(du -sk --exclude=DEBIAN "$root" | cut -f1)
sed -e "s|@VERSION@|$version|" -e "s|@ARCH@|$arch|" -e "s|@MAINTAINER@|$maintainer|" \
  -e "s|@SIZE@|$size|" -e "s|@DEPENDS@|$depends|" "$src/packaging/control.in" > "$root/DEBIAN/control"
chmod 0644 "$root/DEBIAN/md5sums" "$root/DEBIAN/control"

deb=$build/zerik_${version}_$arch.deb
rm -f "$build"/zerik_*.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" > /dev/null
echo "$deb"
