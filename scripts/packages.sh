#!/usr/bin/env bash
# Installs whichever of the named Debian packages are missing, with apt-get
# (index refreshed first), through sudo when not root. Names after
# --if-available are installed where the release has them and passed over
# where it does not (say libsdl1.2-compat, which a release whose only SDL 1.2
# is sdl12-compat no longer has). One line of output.
set -euo pipefail

missing=()
optional=()
if_available=0
for package in "$@"; do
  if [[ $package == --if-available ]]; then
    if_available=1
    continue
  fi
  # A here-string, not a pipe: under pipefail `dpkg-query | grep -q` can fail
  # when grep quits before dpkg-query has written everything.
  [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true) == *' ok installed' ]] && continue
  if ((if_available)); then optional+=("$package"); else missing+=("$package"); fi
done
if ((${#missing[@]} + ${#optional[@]} == 0)); then
  echo "packages: all $((${#@} - if_available)) present"
  exit 0
fi

as_root=()
[[ $(id -u) -eq 0 ]] || as_root=(sudo)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run() { "$@" >>"$log" 2>&1 || { cat "$log" >&2; exit 1; }; }

# The index is refreshed before anything is installed, and before an optional
# package is looked up where there is no index yet; a release without that
# package then finds all present on the next run without refreshing.
refreshed=0
refresh() {
  ((refreshed)) || run "${as_root[@]}" apt-get update -q
  refreshed=1
}
if ((${#missing[@]} > 0)) || ! compgen -G '/var/lib/apt/lists/*_Packages' >/dev/null; then refresh; fi
absent=()
for package in "${optional[@]}"; do
  # A package that only others still name (Replaces, say) shows nothing.
  if [[ $(apt-cache show --no-all-versions "$package" 2>/dev/null || true) == *'Package: '* ]]; then
    missing+=("$package")
  else
    absent+=("$package")
  fi
done
note=${absent[*]:+ (not in this release: ${absent[*]})}
if ((${#missing[@]} == 0)); then
  echo "packages: all present$note"
  exit 0
fi
echo "packages: installing ${missing[*]}$note"
refresh
run "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
