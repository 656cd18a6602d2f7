#!/usr/bin/env bash
# cmake/changelog.cmake reads the version and the date from a changelog's
# newest entry: the version as Debian writes it, suffixes of its own
# (rebuilds, stable updates, backports) included but no Debian revision, with
# its leading numbers apart for CMake; with SOURCE_DATE_EPOCH unset, the date
# is the UTC day that dpkg-parsechangelog gives for the entry, local offsets
# and leap days included; when set, it is the day of SOURCE_DATE_EPOCH; the
# entry's time stamp in seconds (what SOURCE_DATE_EPOCH is set from) is
# dpkg's, whatever SOURCE_DATE_EPOCH says; and a changelog it cannot read
# stops the configure with a message rather than giving a wrong version or
# date.
set -euo pipefail
module=$1 work=$2
failed=0
fail() { echo "FAIL $*"; failed=1; }

# Set only where a case asks for it.
unset SOURCE_DATE_EPOCH
rm -rf "$work"
mkdir -p "$work"
cat >"$work/read.cmake" <<CMAKE
include("$module")
gridwalk_read_changelog("\${CHANGELOG}" version numbers date epoch)
message("\${version} \${numbers} \${date} \${epoch}")
CMAKE
# A changelog with the given heading version and trailer date, a second,
# older entry below it as a real one has.
changelog() {
  printf '%s\n' "gridwalk ($1) unstable; urgency=medium" "" "  * A change." "" \
    " -- A Maintainer <maintainer@example.org>  $2" "" \
    "gridwalk (0.0.1) unstable; urgency=medium" "" "  * An older one." "" \
    " -- A Maintainer <maintainer@example.org>  Mon, 01 Jan 2024 00:00:00 +0000" >"$work/changelog"
}
read_changelog() { cmake -DCHANGELOG="$work/changelog" -P "$work/read.cmake" 2>&1; }

# Offsets that move the day either way, across a month and a year, a leap
# day, a day written with one digit, and dpkg's other spelling of it.
dates=(
  "Sat, 12 Dec 2026 12:00:00 +0000"
  "Sat, 12 Dec 2026 00:30:00 +0100"
  "Sat, 12 Dec 2026 20:00:00 -0800"
  "Thu, 01 Jan 2026 03:00:00 +0530"
  "Wed, 31 Dec 2025 22:15:00 -0230"
  "Tue, 29 Feb 2028 23:59:59 +0000"
  "Wed, 1 Mar 2028 00:00:00 +0000"
  "Mon,  3 Jul 2034 09:08:07 +1400"
)
for date in "${dates[@]}"; do
  changelog 2.10.3 "$date"
  stamp=$(dpkg-parsechangelog -l "$work/changelog" -STimestamp)
  want="2.10.3 2.10.3 $(date -u -d "@$stamp" +%F) $stamp"
  got=$(read_changelog) ||
    { fail "'$date': $got"; continue; }
  [[ $got == "$want" ]] && echo "ok   '$date': $got" || fail "'$date': read '$got', wanted '$want'"
done

# What Debian's own uploads append to a native package's version.
versions=(
  "binary-only rebuild|0.1.0+b1"
  "stable update|0.1.0+deb13u1"
  "backport|0.1.0~bpo12+1"
  "non-maintainer upload|0.1.0+nmu1"
)
for row in "${versions[@]}"; do
  IFS='|' read -r name version <<<"$row"
  changelog "$version" "Sat, 12 Dec 2026 12:00:00 +0000"
  want="$version ${version%%[+~]*} 2026-12-12 1797076800"
  got=$(read_changelog) || { fail "$name, $version: $got"; continue; }
  [[ $got == "$want" ]] && echo "ok   $name: $got" || fail "$name: read '$got', wanted '$want'"
done

# A package build sets SOURCE_DATE_EPOCH, which wins.
changelog 0.1.0 "Sat, 12 Dec 2026 12:00:00 +0000"
got=$(SOURCE_DATE_EPOCH=1000000000 read_changelog) || true
[[ $got == "0.1.0 0.1.0 2001-09-09 1797076800" ]] && echo "ok   SOURCE_DATE_EPOCH=1000000000: $got" ||
  fail "SOURCE_DATE_EPOCH=1000000000: read '$got', wanted '0.1.0 0.1.0 2001-09-09 1797076800'"

# What the configure must refuse, and the words it refuses with.
refusals=(
  "0.1.0-1|Sat, 12 Dec 2026 12:00:00 +0000|has no version N.N.N"
  "0.1|Sat, 12 Dec 2026 12:00:00 +0000|has no version N.N.N"
  "1:0.1.0|Sat, 12 Dec 2026 12:00:00 +0000|has no version N.N.N"
  "0.1.0|12 Dec 2026 12:00:00 +0000|no date in the first trailer line"
  "0.1.0|Sat, 12 Dez 2026 12:00:00 +0000|no such month 'Dez'"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r version date message <<<"$refusal"
  changelog "$version" "$date"
  if got=$(read_changelog); then
    fail "'$version', '$date': read '$got', wanted a refusal"
  # CMake wraps its messages to a width, wherever the path leaves the words.
  elif [[ $(tr -s ' \n' '  ' <<<"$got") != *"$message"* ]]; then
    fail "'$version', '$date': refused without '$message': $got"
  else
    echo "ok   '$version', '$date': refused, $message"
  fi
done
exit "$failed"
