# Sourced by the scripts that make fresh Debian roots: what mmdebstrap needs
# to be told for a suite.

# The releases still in the making. Their Release files on the archive may
# have outlived their Valid-Until (forky's of 2026-10-30 was valid until
# 2026-11-06), which apt refuses; a stable release's never may, so only these
# are taken without that check.
readonly unreleased_suites=(forky testing sid unstable)

# Sets suite_options to the options mmdebstrap needs for suite $1. The apt
# option also goes into the root's own apt configuration, for its apt-get.
suite_options=()
set_suite_options() {
  suite_options=()
  local suite
  for suite in "${unreleased_suites[@]}"; do
    [[ $1 == "$suite" ]] && suite_options=(--aptopt='Acquire::Check-Valid-Until "false"')
  done
  return 0
}
