# Sort time per element against n: one panel per input, and a sixth panel for the legend alone.
# usage: gnuplot -e "data='sort.tsv'; output='sort.png'" bench/plot.gp
set terminal pngcairo size 1500,900 font ",10" noenhanced
set output output
set multiplot layout 2,3 title "Sort: nanoseconds per element against n"
inputs = "random sorted reversed nearly_sorted few_distinct"
layouts = "memory scattered"
# The data's series, in the order report.py writes them, and their names in docs/benchmarks.md.
sorters = 5
sorter_name(s) = s == 1 ? "list_sort" : s == 2 ? "unchecked" : \
                 s == 3 ? "unchecked without re-checks" : s == 4 ? "std::list::sort" : \
                 "boost::intrusive::list::sort"
# The default fifth colour, yellow, is hard to see on white.
set linetype 5 linecolor rgb "black" pointtype 7
set logscale xy
set xrange [700:1400000]
set xlabel "n"
set ylabel "ns per element"
set grid
unset key
do for [k = 1:5] {
  set title word(inputs, k)
  plot for [l = 1:2] for [s = 1:sorters] \
    data index ((k - 1) * 2 * sorters + (l - 1) * sorters + (s - 1)) using 1:2 \
    with linespoints lt s dt l
}
unset title
unset xlabel
unset ylabel
unset grid
unset border
unset tics
unset logscale
set xrange [0:1]
set yrange [0:1]
set key center center box spacing 1.5 font ",11"
plot for [l = 1:2] for [s = 1:sorters] NaN with linespoints lt s dt l \
  title sorter_name(s) . " (" . word(layouts, l) . " order)"
unset multiplot
