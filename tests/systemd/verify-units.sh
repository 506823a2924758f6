#!/bin/sh
# Verifies the configured service units on a copy whose ExecStart names the built
# programs: each must name the installed program first, and systemd-analyze must
# pass them without a word (it only warns about unknown keys).
set -eu
units=$1
prefix_bin=$2
programs=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for unit in "$units"/*.service; do
    grep -q "^ExecStart=$prefix_bin/Lumaro" "$unit" || { echo "$unit: ExecStart is not in $prefix_bin"; exit 1; }
    sed "s#^ExecStart=$prefix_bin/#ExecStart=$programs/#" "$unit" >"$work/$(basename "$unit")"
done
cd "$work"
output=$(systemd-analyze verify ./*.service 2>&1) || { echo "$output"; exit 1; }
if [ -n "$output" ]; then
    echo "$output"
    exit 1
fi
echo "verified:" ./*.service
