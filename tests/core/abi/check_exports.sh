#!/bin/sh
# The shared library must export exactly its three entry points.
set -eu
lib="$1"
got=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRVWtdbrvw]$/ {print $3}' | sort)
want=$(printf '%s\n' VARN_DLL VARN_VERSION VARN_VERSIONCHAR | sort)
if [ "$got" != "$want" ]; then
  echo "exported symbols differ"
  echo "expected:"; echo "$want"
  echo "got:"; echo "$got"
  exit 1
fi
echo "exports: $(echo $got)"
