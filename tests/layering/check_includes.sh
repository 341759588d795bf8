#!/bin/sh
# The sources are built in layers, and every include runs down them:
#   interface (program)  -> frontend, base, fortio   (never the core: it
#                           reaches the processing through the library)
#   frontend             -> base, fortio
#   core (stages)        -> emrec, simplex, base, fortio
#   emrec, simplex       -> base, fortio
#   base, fortio         -> themselves only
# besides each folder's own files and the public header varn_dll.h.
# Usage: check_includes.sh SOURCE_CODE_DIR
set -eu
src="$1"

allowed() {
  case "$1" in
    interface) echo "interface frontend base fortio" ;;
    frontend)  echo "frontend base fortio" ;;
    core)      echo "core emrec simplex base fortio" ;;
    emrec)     echo "emrec base fortio" ;;
    simplex)   echo "simplex base fortio" ;;
    base)      echo "base" ;;
    fortio)    echo "fortio" ;;
  esac
}

bad=""
for layer in interface frontend core emrec simplex base fortio; do
  if [ ! -d "$src/$layer" ]; then
    bad="${bad}layering: no folder $src/$layer
"
    continue
  fi
  found=$(grep -rnE --include='*.cpp' --include='*.hpp' --include='*.h' --include='*.c' \
            '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[A-Za-z_0-9]+/' "$src/$layer" |
          awk -v ok=" $(allowed "$layer") " -v layer="$layer" '{
            match($0, /include[ \t]*"[A-Za-z_0-9]+\//)
            folder = substr($0, RSTART, RLENGTH)
            sub(/^include[ \t]*"/, "", folder); sub(/\/$/, "", folder)
            if (index(ok, " " folder " ") == 0) print "layering: " layer " may not include " folder "/: " $0
          }')
  [ -z "$found" ] || bad="${bad}${found}
"
done
if [ -n "$bad" ]; then
  printf '%s' "$bad"
  exit 1
fi
echo "includes run down the layers"
