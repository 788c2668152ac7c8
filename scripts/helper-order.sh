#!/bin/sh
# Writes cmake/helper-order.txt: the functions the static helpers run in
# UPDATE's typical use (the interpreter running the archiver on an archive
# two directories down, its files newer, and then not: one that deflates
# and one that does not), one linker symbol a line, for the link to lay
# out together (see cmake/StaticHelpers.cmake).
# The functions are found by sampling many runs with perf: a function run
# once for a fraction of a microsecond is still seen in some of them.
#
#     scripts/helper-order.sh [build/bin] [runs]
#
# Needs perf. Run it again when the helpers' start-up code changes much.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$here/build/bin}" && pwd)
runs=${2:-1500}
out=$here/cmake/helper-order.txt
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT INT TERM
mkdir -p "$tree/A/B"
head -c 4000 /dev/urandom >"$tree/new.exe"
seq 1 2000 >"$tree/read.me"
head -c 300 /dev/urandom >"$tree/A/B/seed.txt"

cat >"$tree/runs.sh" <<SCRIPT
cd "$tree/A/B"
export HOSTPC_VIDEO=none HOSTPC_AUDIO=none HOSTPC_DRIVE_C="$tree" 'HOSTPC_DOS_DIR_C=\\A\\B'
unset COMSPEC
"$bin/pkzip" -u ARC.ZIP SEED.TXT
i=0
while [ \$i -lt $runs ]; do
    touch -d "@\$((1000000000 + 4 * i))" "$tree/new.exe" "$tree/read.me"
    "$bin/hostcmd" /c 'pkzip -u ARC.ZIP C:\\NEW.EXE C:\\READ.ME'
    "$bin/hostcmd" /c 'pkzip -u ARC.ZIP C:\\NEW.EXE C:\\READ.ME' # nothing to do
    i=\$((i + 1))
done >/dev/null 2>&1
SCRIPT
perf record -q -o "$tree/perf.data" -e cpu-clock:u -F max -- sh "$tree/runs.sh"
perf script -i "$tree/perf.data" --comms hostcmd,pkzip -F ip,sym --no-demangle 2>/dev/null |
    awk 'NF == 2 && $2 != "[unknown]" { print $2 }' | sort -u >"$out"
echo "$(wc -l <"$out") functions in $out"
