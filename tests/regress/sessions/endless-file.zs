# Чтение of a file that never ends (/dev/zero) and of a name that is a directory: each must be
# refused with " Нельзя открыть файл; нажмите Esc." and leave the program working.
key Enter
mouse 400 100
press
mouse 800 600
release
pixel 50 8
press
release
type /dev/zero
key Enter
key Esc
pixel 50 8
press
release
type sub
key Enter
key y
key Esc
shot end.png
pixel 50 56
press
release
key n
