# Listing time against job count for both tools, from run-bench's listing.dat: job count, then
# the median wall of quillan-bin and of lpstat -o, then their median own CPU, in seconds.
# gnuplot -e "data='listing.dat'; out='listing.png'" listing.gnuplot
set terminal pngcairo size 800,500 font ",11"
set output out
set title "Listing held jobs (medians)"
set xlabel "held jobs"
set ylabel "seconds"
set logscale xy
set xrange [700:140000]
set format x "%.0s%c"
set key top left
set grid
plot data using 1:2 with linespoints lw 2 pt 7 lc 1 title "quillan-bin, wall", \
     data using 1:3 with linespoints lw 2 pt 5 lc 2 title "lpstat -o, wall", \
     data using 1:4 with linespoints lw 1 dt 2 pt 6 lc 1 title "quillan-bin, own CPU", \
     data using 1:5 with linespoints lw 1 dt 2 pt 4 lc 2 title "lpstat -o, own CPU"
