#!/usr/bin/env bash
# read-back.sh LOG EXPECTED: the dataset logger's XML log is well-formed, and xmllint reads
# back the NAME value of each field-change entry as the line of EXPECTED with its number.
set -euo pipefail
log="$1"
expected="$2"
xmllint --noout "$log"
entries="(/DATA/CHANGE[contains(., 'NAME:')])"
count=$(xmllint --xpath "count($entries)" "$log")
lines=$(wc -l <"$expected")
[ "$count" -eq "$lines" ] || { echo "$count entries with a value, $lines expected" >&2; exit 1; }
nl=$'\n'
failed=0
i=0
while IFS= read -r want; do
  i=$((i + 1))
  got=$(xmllint --xpath "substring-before(substring-after($entries[$i], 'NAME:'), '$nl')" "$log")
  if [ "$got" != "$want" ]; then
    echo "entry $i: read back '$got', expected '$want'" >&2
    failed=1
  fi
done <"$expected"
exit "$failed"
