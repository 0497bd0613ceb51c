# The drawing named at start is another program's plot: a shot of the screen as read, then
# the exit without saving. Run as: zerik --script demo/import.zs plot.plt
mouse 1990 1495
shot import.png
pixel 50 56
press
release
key n
