#!/bin/sh
# The C example (examples/print_sounding.c) processes a line through the
# shared library and prints one station's sounding.  On the shipped example
# line, a synthetic line over a 10 mS/m halfspace, every point must come back
# near 10 mS/m, and the sounding must be the one VARN4_v5 writes for the same
# station in its main file (time, depth and conductivity, point by point):
# the example's preparation is the program's.
#
#   check_print_sounding.sh print_sounding VARN4_v5 example_line.txt station
set -eu
example=$1
varn4=$2
line=$3
station=$4

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

"$example" "$line" "$station" > sounding.txt
"$varn4" "$line" out.xyz < /dev/null > console.txt
echo "print_sounding:"
cat sounding.txt

label=$(printf 'Line _%s_%05d' "$(basename "$line" .txt)" "$station")
awk -v label="$label" '
  function abs(x) { return x < 0 ? -x : x }
  function differ(a, b) {
    # Both print about seven significant digits.
    return abs(a - b) > 1e-5 * (abs(a) > abs(b) ? abs(a) : abs(b)) + 1e-6
  }
  FNR == NR {
    if ($1 == "time_ms") { points = 1; next }
    if (points) { n++; t[n] = $1; dep[n] = $2; cond[n] = $3 }
    next
  }
  $0 == label { inside = 1; next }
  /^Line / { inside = 0 }
  inside {
    # Main file: position, depth (negative down), conductivity, time, ...
    m++
    if (m > n) { print "VARN4_v5 has more points than the example"; bad = 1; next }
    if (differ($4, t[m]) || differ(-$2, dep[m]) || differ($3, cond[m])) {
      printf "point %d: VARN4_v5 %s %s %s, example %s %s %s\n", m, $4, -$2, $3, t[m], dep[m], cond[m]
      bad = 1
    }
  }
  END {
    if (n < 10) { printf "only %d points printed\n", n; bad = 1 }
    if (m != n) { printf "VARN4_v5 wrote %d points for %s, the example %d\n", m, label, n; bad = 1 }
    for (k = 1; k <= n; k++) {
      if (cond[k] < 9.5 || cond[k] > 10.5) {
        printf "point %d: %s mS/m, not the halfspace of 10 mS/m\n", k, cond[k]; bad = 1
      }
    }
    if (bad) exit 1
    printf "%d points agree with VARN4_v5 and lie within 5%% of 10 mS/m\n", n
  }
' sounding.txt out.xyz
