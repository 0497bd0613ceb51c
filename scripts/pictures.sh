#!/bin/sh
# The README's export pictures from the demo drawing (make demo writes BUILD/demo.plt):
# the exported PDF page rendered by pdftoppm, and the same file converted by hp2xx.
set -e
BUILD=${1:-build}
mkdir -p docs
"$BUILD/zerik" --export "$BUILD/demo.plt" "$BUILD/demo.pdf"
pdftoppm -r 100 -png -singlefile "$BUILD/demo.pdf" docs/export-pdf
# hp2xx draws nothing before a pen is selected: the copy it converts selects pen 1 first.
sed 's/^IN;/IN;SP1;/' "$BUILD/demo.plt" > "$BUILD/demo-sp1.plt"
hp2xx -q -m png -f docs/export-hp2xx.png "$BUILD/demo-sp1.plt"
# A drawing from another program: a gnuplot plot as the editor reads it, and as hp2xx draws it.
gnuplot -e "set output '$BUILD/plot.plt'" demo/plot.gp
(cd "$BUILD" && ./zerik --script ../demo/import.zs plot.plt)
cp "$BUILD/import.png" docs/import-zerik.png
hp2xx -q -m png -f docs/import-hp2xx.png "$BUILD/plot.plt"
