#!/bin/sh
# Peak resident memory of --script against the script's size, for the two shapes a large script
# takes: millions of short lines (pointer lines, or the shortest key lines), and one type line
# of nearly the whole size.
#   bench/script_memory.sh [ZERIK] [MIB]    (default build-release/zerik, 60 MiB)
# Needs /usr/bin/time (Debian package time) for the peak of each run alone.
set -e
ZERIK=$(realpath "${1:-build-release/zerik}")
MIB=${2:-60}
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
[ -x "$ZERIK" ] || { echo "no program $ZERIK" >&2; exit 1; }
work=$(mktemp -d /tmp/zerik-script-memory-XXXXXX)
trap 'rm -rf "$work"' EXIT
size=$((MIB * 1048576))

# The start (any key leaves the help screen) and Выход of an unchanged drawing.
printf 'key Enter\npixel 50 56\npress\nrelease\n' >"$work/base.zs"

# (1) pointer lines up to the size, then Выход.
awk -v size="$size" 'BEGIN {
  n = 10; printf "key Enter\n"
  for (i = 0; n < size - 40; i++) {
    line = sprintf("mouse %d %d", 400 + (i * 7) % 1500, 100 + (i * 13) % 1300)
    print line; n += length(line) + 1
  }
  printf "pixel 50 56\npress\nrelease\n"
}' >"$work/short.zs"

# (1b) the shortest lines there are, keys that move the cursor a unit up and down, then Выход.
awk -v size="$size" 'BEGIN {
  printf "key Enter\n"
  for (n = 10; n < size - 40; n += 16) printf "key Up\nkey Down\n"
  printf "pixel 50 56\npress\nrelease\n"
}' >"$work/keys.zs"

# (2) Текст at the right edge of the drawing area, where a row holds three characters: one type
# line of the rest of the size, then Выход and "n" to the question whether to save.
{
  printf 'key Enter\npixel 50 88\npress\nrelease\nmouse 1903 900\npress\nrelease\ntype xyz'
  head -c $((size - 150)) /dev/zero | tr '\0' a
  printf '\npixel 50 56\npress\nrelease\nkey n\n'
} >"$work/type.zs"

run() {
  name=$1
  bytes=$(stat -c %s "$work/$name.zs")
  (cd "$work" && /usr/bin/time -f "%M %e %x" -o "$work/time" "$ZERIK" --script "$name.zs" >/dev/null 2>"$work/err") || true
  read -r peak seconds status <"$work/time"
  awk -v n="$name" -v b="$bytes" -v p="$peak" -v s="$seconds" -v x="$status" 'BEGIN {
    ratio = b > 1048576 ? sprintf("(%.2f x the script)", p * 1024 / b) : "(the base)"
    printf "%-6s script %7.1f MiB  peak RSS %8.1f MiB  %-20s %6.2f s  exit %s\n",
           n, b / 1048576, p / 1024, ratio, s, x }'
}

echo "$ZERIK, ${MIB} MiB scripts"
run base
run short
run keys
run type
