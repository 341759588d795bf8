#!/bin/sh
# The example generator takes its one argument as the name of the file it
# writes.  An argument that starts with "-" is an option to the reader's eye
# (--help, -o): the generator refuses it with one line of usage and a
# non-zero exit status, and writes nothing.
#
#   check_make_example_line_options.sh make_example_line
set -eu
generator=$1

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"

for arg in --help -h -o -; do
  if "$generator" "$arg" > out.txt 2> err.txt; then
    echo "make_example_line $arg: exit status 0"
    exit 1
  fi
  if [ "$(wc -l < err.txt)" -ne 1 ] || ! grep -q '^usage: make_example_line ' err.txt; then
    echo "make_example_line $arg: not one line of usage:"
    cat err.txt
    exit 1
  fi
  if [ -s out.txt ]; then
    echo "make_example_line $arg: wrote to standard output"
    exit 1
  fi
  rm -f out.txt err.txt
  if [ -n "$(ls -A)" ]; then
    echo "make_example_line $arg: made files:"
    ls -A
    exit 1
  fi
done

# A name starting with "-" is still reachable as ./-name.
"$generator" ./-line.txt
[ -s ./-line.txt ] || { echo "make_example_line ./-line.txt: no file"; exit 1; }
echo "make_example_line options: ok"
