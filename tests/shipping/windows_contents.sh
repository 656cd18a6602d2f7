#!/usr/bin/env bash
# What the Windows zip holds: its entries, all in one folder named after the
# version; SDL's licence and every file its .dsc names, for LGPL 2.1; text
# with CRLF line ends; the time stamp of the changelog's newest entry on
# every entry; and binaries that need no DLL but SDL.dll and Windows' own,
# carry the changelog's time stamp, and give the version and the icon in their
# resources. Builds the zip (scripts/windows.sh, into BUILD) first, which
# takes a second once built. `windows_contents.sh SOURCE BUILD VERSION`.
set -euo pipefail
source_dir=$(realpath "$1") build=$(realpath -m "$2") version=$3
host=x86_64-w64-mingw32
failed=0
fail() { echo "FAIL $*"; failed=1; }
ok() { echo "ok   $*"; }

zip=$("$source_dir/scripts/windows.sh" "$build" | tail -n 1)
top=gridwalk-$version-windows-x86_64
[[ ${zip##*/} == "$top.zip" ]] || fail "zip named ${zip##*/}, wanted $top.zip"
unpacked=$build/contents-check
rm -rf "$unpacked"
unzip -q "$zip" -d "$unpacked"
dir=$unpacked/$top

entries=$(cd "$unpacked" && find . -type f -printf '%P\n' | LC_ALL=C sort)
dsc=$(cd "$dir/SDL/source" && echo *.dsc)
# The .dsc's Files: lines are " MD5 SIZE NAME".
mapfile -t sources < <(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]\{32\} [0-9]* //p' "$dir/SDL/source/$dsc")
want=$(printf "$top/%s\n" LICENSE.txt README.txt SDL.dll SDL/BUILDING.txt SDL/COPYING.txt gridwalk.exe \
  "SDL/source/$dsc" "${sources[@]/#/SDL/source/}" | LC_ALL=C sort)
[[ $entries == "$want" ]] && ok "entries: $(wc -l <<<"$entries"), SDL's source complete by its .dsc" ||
  fail "entries differ from what is wanted:$(diff <(echo "$want") <(echo "$entries") || true)"

[[ $(<"$dir/SDL/COPYING.txt") == *"GNU LESSER GENERAL PUBLIC LICENSE"*"Version 2.1"* ]] &&
  ok "SDL/COPYING.txt is LGPL 2.1" || fail "SDL/COPYING.txt is not LGPL 2.1"

for text in "$dir"/*.txt "$dir"/SDL/*.txt; do
  bare=$(grep -c $'[^\r]$\|^$' "$text" || true)
  ((bare == 0)) && ok "${text#"$dir"/}: CRLF throughout" || fail "${text#"$dir"/}: $bare lines end in a bare LF"
done

epoch=$(cmake -P "$source_dir/cmake/changelog.cmake")
day=$(TZ=UTC date -d "@${epoch#* }" '+%Y-%m-%d %H:%M')
dates=$(TZ=UTC zipinfo -T -l "$zip" | awk '/^-/ {print $8}' | sort -u)
stamp=$(TZ=UTC date -d "@${epoch#* }" '+%Y%m%d.%H%M%S')
[[ $dates == "$stamp" ]] && ok "every entry dated $day UTC, the changelog's" ||
  fail "entries dated $(tr '\n' ' ' <<<"$dates"), wanted $stamp"

# strip writes SOURCE_DATE_EPOCH into the PE header where the link wrote none.
pe_day=$(TZ=UTC LC_ALL=C date -d "@${epoch#* }" '+%a %b %e %H:%M:%S %Y')
# Windows' own DLLs, which every Windows has; anything else must be shipped.
system_dlls=" ADVAPI32.dll GDI32.dll GLU32.dll KERNEL32.dll OPENGL32.dll USER32.dll WINMM.dll msvcrt.dll "
for binary in gridwalk.exe SDL.dll; do
  headers=$(TZ=UTC $host-objdump -p "$dir/$binary")
  extra=()
  while read -r _ _ dll; do
    [[ $system_dlls == *" $dll "* || ($binary == gridwalk.exe && $dll == SDL.dll) ]] || extra+=("$dll")
  done <<<"$(grep 'DLL Name:' <<<"$headers")"
  ((${#extra[@]} == 0)) && ok "$binary: needs no DLL but SDL.dll and Windows' own" ||
    fail "$binary: needs ${extra[*]}, which the zip does not hold"
  [[ $headers == *$'Time/Date\t\t'"$pe_day"* ]] && ok "$binary: PE time stamp $day UTC, the changelog's" ||
    fail "$binary: PE time stamp $(grep 'Time/Date' <<<"$headers"), wanted $pe_day"
done

resources=$($host-windres -i "$dir/gridwalk.exe" -O rc)
[[ $resources == *"VALUE \"FileVersion\", \"$version\""* ]] && ok "gridwalk.exe: version $version" ||
  fail "gridwalk.exe: no FileVersion $version in its resources"
[[ $resources == *"Type: group icon"* ]] && ok "gridwalk.exe: an icon" || fail "gridwalk.exe: no icon"
exit "$failed"
