# A small plot for the README's picture of a drawing from another program:
# gnuplot's hpgl terminal, read by ZERIK and, beside it, converted by hp2xx.
set terminal hpgl
set title "Waves"
set label "peak" at 1.57,1.08
plot [0:6.28] sin(x) title "sin(x)", cos(x)/2 title "cos(x)/2"
