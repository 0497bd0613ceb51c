#!/bin/sh
# Makes docs/window.png: the real window on a virtual X server, scaled twice, with the demo
# drawing read at start, the coordinate readout on and Дуга asking for its angle.
# Usage: scripts/screenshots.sh BUILD-DIR [PICTURE]
# BUILD-DIR holds zerik and demo.plt, as `make demo` leaves them; PICTURE is docs/window.png
# unless named.
set -e
build=$(cd "${1:-build}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
picture=${2:-$root/docs/window.png}
case "$picture" in /*) ;; *) picture="$(pwd)/$picture" ;; esac
for tool in Xvfb xdotool xwd xwdtopnm pamchannel pamdepth pamtopng; do
  command -v "$tool" > /dev/null || { echo "screenshots: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
[ -f "$build/demo.plt" ] || { echo "screenshots: $build/demo.plt is missing: run make demo" >&2; exit 1; }

work=$(mktemp -d)
xvfb=""
zerik=""
cleanup() {
  [ -n "$zerik" ] && kill "$zerik" 2> /dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

# A free display number of our own.
display=""
for n in $(seq 150 199); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset > "$work/xvfb.log" 2>&1 &
  xvfb=$!
  for i in $(seq 100); do
    DISPLAY=":$n" xdotool getdisplaygeometry > /dev/null 2>&1 && { display=":$n"; break; }
    kill -0 "$xvfb" 2> /dev/null || break
    sleep 0.1
  done
  [ -n "$display" ] && break
  xvfb=""
done
[ -n "$display" ] || { echo "screenshots: no virtual X server could start" >&2; exit 1; }
export DISPLAY="$display"

cp "$build/demo.plt" "$work/demo.plt"
(cd "$work" && exec env ZERIK_ADAPTER=vga "$build/zerik" demo.plt < /dev/null > zerik.log 2>&1) &
zerik=$!
window=""
for i in $(seq 100); do
  window=$(xdotool search --onlyvisible --name 'ZERIK$' 2> /dev/null | head -n 1) || true
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "screenshots: the window did not appear" >&2; cat "$work/zerik.log" >&2; exit 1; }
xdotool windowmove --sync "$window" 0 0
# The window opens at twice the 640 x 480 screen: menu row r lies at window row 32 r + 16.
xdotool mousemove --window "$window" 100 240 click 1
sleep 0.3
xdotool mousemove --window "$window" 100 272 click 1
sleep 0.3
xdotool type --delay 50 360
sleep 1
xwd -silent -id "$window" -out "$work/window.xwd"
mkdir -p "$root/docs"
# xwdtopnm takes the padding byte of a 32-bit pixel for blue; red holds the picture's grey.
xwdtopnm "$work/window.xwd" 2> /dev/null | pamchannel -tupletype GRAYSCALE 0 | pamdepth 255 | pamtopng > "$work/window.png"
mv "$work/window.png" "$picture"
echo "screenshots: $picture"
