#!/bin/bash
# The command line as a user meets it: messages, exit statuses, failed output.
morvel=$1
examples=$2
failures=0
checks=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { failures=$((failures + 1)); }

check() {  # name, expected status, expected output, command...
  checks=$((checks + 1))
  local name=$1 status=$2 expected=$3
  shift 3
  local out rc
  out=$("$@" 2>/dev/null < /dev/null; echo "[$?]")
  rc=${out##*[}; rc=${rc%]}; out=${out%[*}
  if [[ $rc != "$status" || $out != "$expected" ]]; then
    echo "FAIL $name: status $rc, output '$out'"
    fail
  fi
}

printf 'int main() { print(1); end; }\r\n' > "$tmp/end.c"
printf 'int a b;\r\n' > "$tmp/bad.c"
check "no argument" 1 $'Usage: morvel <filename>\n' "$morvel"
check "two arguments" 1 $'Usage: morvel <filename>\n' "$morvel" a b
check "missing file" 1 "" "$morvel" "$tmp/missing.c"
check "directory" 1 "" "$morvel" "$tmp"
check "end" 0 "1 " "$morvel" "$tmp/end.c"
check "error report" 1 $'\nsemicolon expected in line 0\nint a b;' "$morvel" "$tmp/bad.c"

# A closed standard input reads as its end.
out=$("$morvel" "$examples/charcount.c" <&- 2>/dev/null)
checks=$((checks + 1))
if [[ $out != "characters 0 lines 0 digits 0 " ]]; then echo "FAIL closed stdin: '$out'"; fail; fi

# A prompt is written before standard input is waited for.
printf 'int main() { int n; print("number?"); n = getnum(); print(n * 2); }\r\n' > "$tmp/prompt.c"
(sleep 2; echo 21) | "$morvel" "$tmp/prompt.c" > "$tmp/prompt.out" &
sleep 1
early=$(cat "$tmp/prompt.out")
wait
checks=$((checks + 1))
if [[ $early != "number? " || $(cat "$tmp/prompt.out") != "number? 42 " ]]; then
  echo "FAIL prompt: '$early' then '$(cat "$tmp/prompt.out")'"
  fail
fi

# Output that cannot be written is a failure, not a success.
"$morvel" "$examples/countdown.c" > /dev/full 2>/dev/null
rc=$?
checks=$((checks + 1))
if [[ $rc != 1 ]]; then echo "FAIL /dev/full: status $rc"; fail; fi
printf 'int main() { while (1) { print(1); } }\r\n' > "$tmp/forever.c"
set -o pipefail
timeout 10 "$morvel" "$tmp/forever.c" 2>/dev/null | head -c 10 > /dev/null
rc=$?
checks=$((checks + 1))
if [[ $rc != 1 ]]; then echo "FAIL closed pipe: status $rc"; fail; fi

echo "$((checks - failures)) passed, $failures failed"
[[ $failures == 0 ]]
