# Listing time against job count for both tools, from run-bench's listing.dat
# (job count, quillan-bin's median wall, lpstat -o's median wall, in seconds).
# gnuplot -e "data='listing.dat'; out='listing.png'" listing.gnuplot
set terminal pngcairo size 800,500 font ",11"
set output out
set title "Listing held jobs: median wall time"
set xlabel "held jobs"
set ylabel "seconds"
set logscale xy
set format x "%.0s%c"
set key top left
set grid
plot data using 1:2 with linespoints lw 2 pt 7 title "quillan-bin", \
     data using 1:3 with linespoints lw 2 pt 5 title "lpstat -o"
