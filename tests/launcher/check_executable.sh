#!/usr/bin/env bash
# The launcher as shipped: a GUI program that imports system DLLs only, and not
# user32.dll (loaded only when a box is shown, as importing it costs every
# start), and carries its manifest as resource RT_MANIFEST (24), id 1,
# language 1033.
set -euo pipefail
exe="$1"
headers=$(x86_64-w64-mingw32-objdump -p "$exe")
fail() { echo "FAIL: $*"; exit 1; }

grep -q "^Subsystem.*(Windows GUI)" <<<"$headers" || fail "not a GUI program"

dlls=$(grep "DLL Name:" <<<"$headers" | awk '{print toupper($3)}' | sort -u)
for dll in $dlls; do
  case "$dll" in
    KERNEL32.DLL|MSVCRT.DLL) ;;
    USER32.DLL) fail "imports USER32.DLL, which every start would pay for" ;;
    *) fail "imports $dll, which is no system DLL" ;;
  esac
done

resources=$(grep -A12 "The .rsrc Resource Directory section" <<<"$headers")
grep -q "Entry: ID: 0x000018" <<<"$resources" || fail "no RT_MANIFEST resource"
grep -q "Entry: ID: 0x000001" <<<"$resources" || fail "the manifest is not resource 1"
grep -q "Entry: ID: 0x000409" <<<"$resources" || fail "the manifest is not in language 1033"
echo "GUI subsystem; imports: $(echo $dlls); manifest resource 24/1/1033"
