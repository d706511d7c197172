# The plots of a sweep, drawn from the sweep's own files: a line through
# each cell's median, the cell's 95% interval as an error bar, and every
# counted run as a faint dot. suite-runner runs
#
#   gnuplot -e '<the variables below>' sweep-plots.gp
#
# and takes the SVG from standard output. It decides what is drawn where
# (report/plots.cpp); this file only draws it.
#
#   plot                 'speedup' or 'time'
#   cells_file           sweep-cells.csv: a row per cell (program, runtime,
#                        OpenMP settings, team)
#   runs_file            sweep.csv: a row per run
#   title, subtitle      the lines above the plot
#   width, height        the SVG's size in pixels
#   rows, columns        the layout of the panels
#   panels               a word per panel: its title ('' for none)
#   first, last          a word per panel: its first and last curve (from 1)
#   programs, runtimes,  a word per curve: the cells it draws (combinations:
#   combinations         the number of their OpenMP settings, from 1)
#   colours, points      a word per curve: its colour and gnuplot point type
#   dashes               a word per curve: its gnuplot dash type
#   shifts               a word per curve: its marks stand at the team times
#                        this, so that curves at one team hide no bars
#   labels               a word per curve: its legend entry
#   teams                the team sizes, the x axis' tics
#   xlow, xhigh          the x range
#   ylow, yhigh          the y range
#   ytics                the y axis' tics ('' for gnuplot's own)
#   ideal_from, ideal_to the ideal speed-up runs along the diagonal between
#                        these teams (0 for no ideal line)

set terminal svg size width,height dynamic noenhanced font 'sans,13' background rgb 'white'
set datafile separator comma
set datafile columnheaders

speedup = plot eq 'speedup'

# A figure of the row, NaN when its field is empty (a cell without an
# interval), so that a curve never reads as missing data to gnuplot.
field(name) = strcol(name) eq '' ? NaN : column(name)
positive(name) = field(name) > 0 ? field(name) : NaN

# The rows of curve i.
cell_of(i) = strcol('program') eq word(programs, i) && strcol('runtime') eq word(runtimes, i) && \
             column('openmp_combination') == int(word(combinations, i))
# Counted runs whose time the medians take: not warm-ups, not killed at the
# time limit. (The fields read come before any free text that may hold a
# quote, except the warm-up flag; a row whose quotes gnuplot misreads
# drops out here rather than being drawn elsewhere.)
counted(i) = cell_of(i) && strcol('warmup') eq 'false' && strcol('verdict') ne 'timeout'

team_at(i) = column('team') * (word(shifts, i) + 0.0)

curves = words(programs)
# The runs' dots in the curve's colour, mostly transparent (gnuplot's alpha
# byte comes first: 0x00 opaque, 0xff invisible).
faint(i) = '#80' . substr(word(colours, i), 2, 7)

# A run's speed-up is its curve's one-thread median over its time.
array basis[curves > 0 ? curves : 1]
if (speedup) {
  do for [i = 1:curves] {
    stats cells_file using (cell_of(i) && column('team') == 1 ? field('median_seconds') : NaN) nooutput
    basis[i] = STATS_max
  }
}
run_value(i) = speedup ? basis[i] / column('seconds') : column('seconds')
cell_value = speedup ? 'speedup' : 'median_seconds'
cell_low = speedup ? 'speedup_low' : 'median_low'
cell_high = speedup ? 'speedup_high' : 'median_high'

set logscale x 2
if (speedup) { set logscale y 2 } else { set logscale y }
set grid
set xtics ()
do for [t in teams] { set xtics add (t t + 0) }
set xrange [xlow:xhigh]
set yrange [ylow:yhigh]
if (ytics ne '') {
  set ytics ()
  do for [t in ytics] { set ytics add (t t + 0) }
}
set bars small
if (speedup) { set key top left nobox } else { set key outside right top box opaque }

# The ideal speed-up, y = x, from the first team to the cores.
# (Read as the data files are: a header, then comma-separated values.)
set print $ideal
print 'team,speedup'
print sprintf('%d,%d', ideal_from, ideal_from)
print sprintf('%d,%d', ideal_to, ideal_to)
unset print
ideal_line = speedup && ideal_to > 0 ? ", $ideal using 1:2 with lines lw 1.5 dt 3 lc rgb '#808080' title 'ideal'" : ''

set multiplot layout rows,columns title title . "\n" . subtitle
panel_count = words(panels)
do for [p = 1:panel_count] {
  set title word(panels, p)
  # Axis labels on the outer panels only: the bottom of each column and
  # the first column.
  if (p + columns > panel_count) { set xlabel 'threads (OMP_NUM_THREADS)' } else { unset xlabel }
  if ((p - 1) % columns == 0) { set ylabel (speedup ? 'speed-up' : 'seconds') } else { unset ylabel }
  a = int(word(first, p))
  b = int(word(last, p))
  plot for [i = a:b] runs_file using (counted(i) ? team_at(i) : NaN):(run_value(i)) \
         with points pt 7 ps 0.45 lc rgb faint(i) notitle, \
       for [i = a:b] cells_file using (cell_of(i) && strcol(cell_low) ne '' ? team_at(i) : NaN):(positive(cell_value)):(positive(cell_low)):(positive(cell_high)) \
         with yerrorbars pt -1 lw 1.2 dt 1 lc rgb word(colours, i) notitle, \
       for [i = a:b] cells_file using (cell_of(i) ? team_at(i) : NaN):(positive(cell_value)) \
         with linespoints lw 2 pt int(word(points, i)) ps 1.0 lc rgb word(colours, i) dt int(word(dashes, i)) \
         title word(labels, i) @ideal_line
}
unset multiplot
