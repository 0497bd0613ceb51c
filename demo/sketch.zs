# A small technical sketch: a plate with rounded corners and a hole, its dimensions
# with arrow heads, a leader and a title block. `make demo` replays it headless and
# writes demo.plt and demo.png; docs/demo.png is that picture.
# Run by hand: zerik --script demo/sketch.zs
key Enter

# The plate's straight edges (press, drag, release).
mouse 780 500
press
mouse 1420 500
release
mouse 1500 580
press
mouse 1500 1020
release
mouse 1420 1100
press
mouse 780 1100
release
mouse 700 1020
press
mouse 700 580
release

# Rounded corners: Дуга (menu row 8), 90 degrees counter-clockwise in 6 chords,
# then a click on the centre and a click on the start point.
pixel 50 136
press
release
type 90
key Enter
type 6
key Enter
click 1420 580
click 1420 500

pixel 50 136
press
release
type 90
key Enter
type 6
key Enter
click 1420 1020
click 1500 1020

pixel 50 136
press
release
type 90
key Enter
type 6
key Enter
click 780 1020
click 780 1100

pixel 50 136
press
release
type 90
key Enter
type 6
key Enter
click 780 580
click 700 580

# The hole: a full turn in 24 chords, and its centre lines.
pixel 50 136
press
release
type 360
key Enter
type 24
key Enter
click 1100 800
click 1250 800
mouse 920 800
press
mouse 1280 800
release
mouse 1100 620
press
mouse 1100 980
release

# Width: extension lines, the dimension line and two arrow heads from its middle
# (Стрелка, menu row 10: tail, tip, head length).
mouse 700 480
press
mouse 700 360
release
mouse 1500 480
press
mouse 1500 360
release
mouse 700 400
press
mouse 1500 400
release
pixel 50 168
press
release
click 1100 400
click 700 400
type 40
key Enter
pixel 50 168
press
release
click 1100 400
click 1500 400
type 40
key Enter

# Height, the same way on the right.
mouse 1520 500
press
mouse 1660 500
release
mouse 1520 1100
press
mouse 1660 1100
release
mouse 1620 500
press
mouse 1620 1100
release
pixel 50 168
press
release
click 1620 800
click 1620 500
type 40
key Enter
pixel 50 168
press
release
click 1620 800
click 1620 1100
type 40
key Enter

# A leader to the hole's edge at 45 degrees.
mouse 1400 1300
press
mouse 1206 906
release
mouse 1400 1300
press
mouse 1760 1300
release
pixel 50 168
press
release
click 1400 1300
click 1206 906
type 30
key Enter

# Title block.
mouse 1380 80
press
mouse 1960 80
release
mouse 1960 80
press
mouse 1960 240
release
mouse 1960 240
press
mouse 1380 240
release
mouse 1380 240
press
mouse 1380 80
release
mouse 1380 160
press
mouse 1960 160
release

# Labels: Текст (menu row 5), a click on the anchor, the text, Enter.
pixel 50 88
press
release
click 700 1180
type Пластина, вид спереди
key Enter
pixel 50 88
press
release
click 1064 415
type 800
key Enter
pixel 50 88
press
release
click 1636 790
type 600
key Enter
pixel 50 88
press
release
click 1410 1315
type Отверстие 300
key Enter
pixel 50 88
press
release
click 1400 180
type Чертеж: пластина
key Enter
pixel 50 88
press
release
click 1400 100
type Масштаб 1:10  Лист 1
key Enter

# Запись (menu row 1) as demo.plt, Возобновить (row 9) for a clean screen, the picture,
# then Выход (row 3): the drawing was just saved, so nothing is asked.
pixel 50 24
press
release
type demo.plt
key Enter
pixel 50 152
press
release
mouse 1900 1420
shot demo.png
pixel 50 56
press
release
