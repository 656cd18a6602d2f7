#!/usr/bin/env bash
# Copies the working tree of SOURCE as it stands, committed or not, less what
# git ignores (build trees among it), into DEST: what a clone would hold once
# it is committed. `copy_tree.sh SOURCE DEST`.
set -euo pipefail
source_dir=$1 dest=$2
files=()
while IFS= read -r -d '' file; do
  [[ -e $source_dir/$file ]] && files+=("$file")
done < <(git -C "$source_dir" ls-files -z --cached --others --exclude-standard)
mkdir -p "$dest"
tar -C "$source_dir" -cf - -- "${files[@]}" | tar -C "$dest" -xf -
