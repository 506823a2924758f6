#!/bin/sh
# Kodi's figures beside the interface's goals of start time and idle cost, when Kodi is
# installed (it is not among the benchmarks' packages: install it by hand). Kodi runs on a
# display of its own (Xvfb at 1920 x 1080) with a home folder of its own: a start with
# an empty folder, then a warm start with the folder that start left, each timed from the
# launch to the line of Kodi's log that loads its home window; then, after the warm
# start has settled, the processor time of Kodi's processes over 30 s as a share of one
# core. Kodi's sound goes to ALSA's null device (without a sound device it retries for
# about 6 s at start), as the interface's goes to SDL's dummy or disk driver in the
# benches. The load average is printed beside each figure.
set -eu
ulimit -c 0
command -v kodi-standalone >/dev/null || { echo "kodi is not installed"; exit 0; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed"; exit 1; }

display=:$(( 90 + $$ % 100 ))
home=$(mktemp -d /tmp/kodi-figures.XXXXXX)
printf 'pcm.!default {\n    type null\n}\n' > "$home/.asoundrc"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'pkill -TERM -f "kodi.bin" 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$home"' EXIT
sleep 1

load() { cut -d' ' -f1 /proc/loadavg; }
now() { date +%s.%N; }
# Processor seconds of every process whose command is Kodi's.
kodi_seconds() {
    for pid in $(pgrep -f "kodi.bin" || true); do
        cut -d')' -f2 "/proc/$pid/stat" 2>/dev/null | awk '{print $12 + $13}'
    done | awk -v hz="$(getconf CLK_TCK)" '{ticks += $1} END {printf "%.3f", ticks / hz}'
}
# Starts Kodi and waits for its home window; prints the seconds it took.
start_kodi() {
    rm -f "$home/.kodi/temp/kodi.log"
    started=$(now)
    HOME="$home" DISPLAY="$display" kodi-standalone >/dev/null 2>&1 &
    for _ in $(seq 1 600); do
        if grep -q "Loading skin file: Home.xml" "$home/.kodi/temp/kodi.log" 2>/dev/null; then
            echo "$(now) $started" | awk '{printf "%.2f", $1 - $2}'
            return 0
        fi
        sleep 0.05
    done
    echo "timeout"
}
stop_kodi() {
    pkill -TERM -f "kodi.bin" || true
    for _ in $(seq 1 100); do pgrep -f "kodi.bin" >/dev/null || return 0; sleep 0.1; done
    pkill -KILL -f "kodi.bin" || true
}

echo "Kodi $(dpkg-query -W -f '${Version}' kodi 2>/dev/null || echo '?') at 1920 x 1080"
cold=$(start_kodi)
echo "  start to its home window, empty home folder: $cold s (load average $(load))"
stop_kodi
warm=$(start_kodi)
echo "  start to its home window, warm: $warm s (load average $(load))"
sleep 10
before=$(kodi_seconds)
sleep 30
after=$(kodi_seconds)
echo "$before $after" | awk -v l="$(load)" '{printf "  idle on its home window for 30 s: %.3f of a core (load average %s)\n", ($2 - $1) / 30, l}'
stop_kodi
