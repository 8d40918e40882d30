# Sort time per element against n, one panel per input.
# usage: gnuplot -e "data='sort.tsv'; output='sort.png'" bench/plot.gp
set terminal pngcairo size 1500,900 font ",10" noenhanced
set output output
set multiplot layout 2,3 title "Sort: nanoseconds per element against n"
set logscale xy
set xrange [700:1400000]
set xlabel "n"
set ylabel "ns per element"
set key top left font ",8"
set grid
inputs = "random sorted reversed nearly_sorted few_distinct"
layouts = "memory scattered"
sorters = "list_sort unchecked unchecked_without_rechecks std_list"
do for [k = 1:5] {
  set title word(inputs, k)
  plot for [l = 1:2] for [s = 1:4] data index ((k - 1) * 8 + (l - 1) * 4 + (s - 1)) \
    using 1:2 with linespoints lt s dt l title word(sorters, s) . " (" . word(layouts, l) . ")"
}
unset multiplot
