#!/bin/sh
# What a save costs: a drawing of full tables (8000 segments, 1000 texts) read at start and
# saved 200 times over its own file, replaced by a rename, then over a file with a second name
# (hard link), written in place with its old bytes kept; wall time a save, median of 5 runs.
# usage: bench/save_cost.sh BUILD_DIR [ZERIK]
set -e
build=${1:?usage: save_cost.sh BUILD_DIR [ZERIK]}
zerik=${2:-$build/zerik}
case "$zerik" in /*) ;; *) zerik="$PWD/$zerik" ;; esac
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" <<'PY'
import sys
d = sys.argv[1]
lines = ["IN;SC356,1987,50,1492;SR1.2,3.0;"]
for i in range(8000):
    lines.append("LT;PU;PA%d,%d;PD;PA%d,%d;" % (400 + i % 1000, 100 + i % 1300, 1400 + i % 500, 1450 - i % 1200))
for i in range(1000):
    lines.append("PU;PA%d,%d;LBtext number %d\x03;" % (400 + i % 1500, 100 + i % 1300, i))
data = ("\r\n".join(lines) + "\r\n").encode("latin-1")
open(d + "/full.plt", "wb").write(data)
saves = "".join("pixel 50 24\npress\nrelease\ntype d.plt\nkey Enter\nkey y\n" for _ in range(200))
open(d + "/save.zs", "w").write("key Enter\n" + saves + "pixel 50 56\npress\nrelease\n")
open(d + "/none.zs", "w").write("key Enter\npixel 50 56\npress\nrelease\n")
PY
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
run() {  # script, with a hard link or not: the wall time of one run in ms
  cp "$dir/full.plt" "$dir/d.plt"
  rm -f "$dir/other.plt"
  [ "$2" = linked ] && ln "$dir/d.plt" "$dir/other.plt"
  start=$(date +%s%N)
  (cd "$dir" && "$zerik" --script "$1" d.plt > /dev/null)
  end=$(date +%s%N)
  echo $(( (end - start) / 1000 ))
}
for kind in own linked; do
  base=$(for i in 1 2 3 4 5; do run "$dir/none.zs" $kind; done | median)
  all=$(for i in 1 2 3 4 5; do run "$dir/save.zs" $kind; done | median)
  echo "$kind file: $(( (all - base) / 200 )) µs a save (run $all µs, without the saves $base µs)"
done
