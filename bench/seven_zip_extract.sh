#!/bin/sh
# A context row of ./scripts/bench: Debian's 7zz extracting the bench's largest
# .ipa on the host, to the same disk, three times. Started by launcher_bench,
# which cannot wait on a Unix program: it writes the median seconds into
# RESULT once done, or RESULT.failed with what failed.
# Usage: seven_zip_extract.sh RESULT ARCHIVE DESTINATION
result=$1 archive=$2 destination=$3
if ! command -v 7zz >/dev/null; then
  echo "7zz is not installed" >"$result.failed"
  exit 1
fi
for run in 1 2 3; do
  rm -rf "$destination"
  begin=$(date +%s%N)
  if ! 7zz x -y -o"$destination" "$archive" >/dev/null 2>&1; then
    echo "7zz x failed" >"$result.failed"
    exit 1
  fi
  echo $(( $(date +%s%N) - begin ))
done | sort -n | sed -n 2p | awk '{ printf "%.6f\n", $1 / 1e9 }' >"$result.partial"
rm -rf "$destination"
mv "$result.partial" "$result"
