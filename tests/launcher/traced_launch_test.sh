#!/bin/sh
# Traces a first launch from outside: the launcher and everything it starts,
# and the Wine server of this test run, which creates and deletes files for
# every Wine process. Usage: traced_launch_test.sh OUT_DIR, with the launcher's
# path in OUT_DIR/launcher-path.txt (its bytes as they are, whatever the locale);
# writes OUT_DIR/launcher.txt and OUT_DIR/server.txt, then OUT_DIR/exit-code.txt
# (the launcher's exit code, or 2 when no trace could be made), since Wine gives
# the Windows program that starts this script no handle to wait on.
out=$1
launcher=$(cat "$out/launcher-path.txt")
server=""
for pid in $(pgrep wineserver); do
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && server=$pid
done
if [ -z "$server" ]; then
  echo "no Wine server for $WINEPREFIX" >"$out/exit-code.txt"
  exit 2
fi
calls=openat,fsync,fdatasync,unlink,unlinkat,execve
strace -qq -y -ttt -T -s 4096 -e trace=$calls -o "$out/server.txt" -p "$server" &
tracer=$!
# The launch begins once the server is held.
until grep -q "^TracerPid:[[:space:]]*$tracer\$" "/proc/$server/status"; do
  if ! kill -0 "$tracer" 2>/dev/null; then
    echo "strace could not attach to the Wine server" >"$out/exit-code.txt"
    exit 2
  fi
  sleep 0.05
done
LC_ALL=C.UTF-8 strace -f -qq -y -ttt -T -s 4096 -e trace=$calls -o "$out/launcher.txt" wine "$launcher" traced
code=$?
kill "$tracer"
wait "$tracer"
echo "$code" >"$out/exit-code.txt"
