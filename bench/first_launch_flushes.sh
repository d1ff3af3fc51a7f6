#!/usr/bin/env bash
# One row of ./scripts/bench, measured from the host: what the flushes cost a
# first launch of the sample game with the real tools. Wine turns
# FlushFileBuffers into fsync in the process that calls it, so strace -T on the
# launch times every flush (the extracted files, vorn.exe and the stamp); the
# reference is the same first launch untraced, from the launcher's start to its
# end (its 1.5 s pause before the game included), the median of three.
# Usage, inside a Wine session: first_launch_flushes.sh SAMPLE_INSTALL WORK_DIR.
# Prints the row, or a line that says what failed and exits 1.
set -euo pipefail
sample=$1 work=$2

# The folder of launch $1, laid out afresh from the sample install.
fresh_install() {
  rm -rf "$work/bench first launch $1"
  cp -r "$sample" "$work/bench first launch $1"
}

# The games the launches started play on in their windows: ended with the bench.
end_games() {
  local pid
  for pid in $(pgrep -f 'bench first launch .*\\vorn\.exe' || true); do kill -KILL "$pid" 2>/dev/null || true; done
}
trap end_games EXIT

now_ns() { date +%s%N; }

untraced_ms=()
for run in 1 2 3; do
  fresh_install "$run"
  folder="$work/bench first launch $run"
  begin=$(now_ns)
  if ! wine "$folder/VornRuckwall.exe" </dev/null >/dev/null 2>&1 || [ ! -f "$folder/build/stamp.txt" ]; then
    echo "FAILED: the first launch of the sample in $folder did not build the game; see its build/build_log.txt"
    exit 1
  fi
  untraced_ms+=($(( ($(now_ns) - begin) / 1000000 )))
done
median_ms=$(printf '%s\n' "${untraced_ms[@]}" | sort -n | sed -n 2p)

# The traced launch: strace follows the game too, and ends with it, so the game
# is ended once the launcher, the process strace started, has ended.
fresh_install traced
folder="$work/bench first launch traced"
trace="$work/bench-first-launch-flushes.txt"
strace -f -qq --seccomp-bpf -T -e trace=fsync,fdatasync -e signal=none -o "$trace" \
  wine "$folder/VornRuckwall.exe" </dev/null >/dev/null 2>&1 &
tracer=$!
launcher=""
for _ in $(seq 200); do
  launcher=$(pgrep -P "$tracer" | head -1 || true)
  [ -n "$launcher" ] && break
  sleep 0.05
done
while [ -n "$launcher" ] && kill -0 "$launcher" 2>/dev/null; do sleep 0.05; done
end_games
wait "$tracer" || true
if [ ! -f "$folder/build/stamp.txt" ]; then
  echo "FAILED: the traced first launch of the sample in $folder did not build the game"
  exit 1
fi
# A call that strace shows in two lines has its duration on the line that resumes it.
flush_s=$(awk '/(fsync|fdatasync)[( ]/ && match($0, /<[0-9.]+>$/) { sum += substr($0, RSTART + 1, RLENGTH - 2) }
               END { printf "%.6f", sum }' "$trace")
flushes=$(grep -cE '(fsync|fdatasync)\(' "$trace" || true)
awk -v flush="$flush_s" -v ms="$median_ms" -v calls="$flushes" 'function shown(v) {
    return v >= 100 ? sprintf("%.0f", v) : v >= 10 ? sprintf("%.1f", v) : sprintf("%.3g", v) }
  BEGIN {
    printf "| first launch of the sample with the real tools: its %d flushes (time in fsync, strace -T) | %s s | the same first launch untraced, start to end, median of 3: %s s | %.3f | - |  |\n",
      calls, shown(flush), shown(ms / 1000), flush / (ms / 1000)
  }'
