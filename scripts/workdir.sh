#!/usr/bin/env bash
# Assembles the named parts of a working folder, as scripts/workdir.list
# describes them:   scripts/workdir.sh DIR PART...
# What exists already is kept: a file, a link, a database. DIR may be the
# source tree itself (set-up does that).
set -euo pipefail
dir=$(cd "${1:?usage: workdir.sh DIR PART...}" && pwd)
shift
root=$(cd "$(dirname "$0")/.." && pwd)
list="$root/scripts/workdir.list"

wanted=" $* "
declare -A scripts=() # database -> its sql sources, in list order
while read -r part how source target; do
    case "$part" in ''|'#'*) continue ;; esac
    [[ "$wanted" == *" $part "* ]] || continue
    wanted=${wanted/ $part / }
    [[ "$source" == /* ]] || source="$root/$source"
    case "$how" in
        copy)
            mkdir -p "$dir/$target"
            # An unmatched glob stays as it is and fails the copy: a part
            # whose files are missing is an error.
            for file in $source; do
                dest="$dir/$target/$(basename "$file")"
                [ -e "$dest" ] || cp -r "$file" "$dest"
            done ;;
        link)
            mkdir -p "$(dirname "$dir/$target")"
            [ -e "$dir/$target" ] || [ -L "$dir/$target" ] || ln -s "$source" "$dir/$target" ;;
        sql)
            scripts[$target]+="$source"$'\n' ;;
        *)
            echo "workdir: $list: $part: unknown way '$how'" >&2; exit 2 ;;
    esac
done < "$list"
if [ -n "${wanted// /}" ]; then
    echo "workdir: no such part:${wanted% }" >&2
    exit 2
fi

for target in "${!scripts[@]}"; do
    db="$dir/$target"
    [ -e "$db" ] && continue
    mkdir -p "$(dirname "$db")"
    # Made beside and moved in whole: a failed script leaves no half database.
    tmp=$(mktemp "$(dirname "$db")/.$(basename "$db").XXXXXX")
    while read -r sql; do
        [ -n "$sql" ] && { sqlite3 "$tmp" < "$sql" || { rm -f "$tmp"; exit 1; }; }
    done <<< "${scripts[$target]}"
    chmod 644 "$tmp"
    mv "$tmp" "$db"
done
