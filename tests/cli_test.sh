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

# A prompt is written before standard input is waited for: the input is
# sent only once the prompt has arrived.
printf 'int main() { int n; print("number?"); n = getnum(); print(n * 2); }\r\n' > "$tmp/prompt.c"
mkfifo "$tmp/prompt.in"
"$morvel" "$tmp/prompt.c" < "$tmp/prompt.in" > "$tmp/prompt.out" &
exec 3> "$tmp/prompt.in"
for ((i = 0; i < 1200; i++)); do  # up to 60 s: a loaded machine may start it late
  [[ -s $tmp/prompt.out ]] && break
  sleep 0.05
done
early=$(cat "$tmp/prompt.out")
echo 21 >&3
exec 3>&-
wait
checks=$((checks + 1))
if [[ $early != "number? " || $(cat "$tmp/prompt.out") != "number? 42 " ]]; then
  echo "FAIL prompt: '$early' then '$(cat "$tmp/prompt.out")'"
  fail
fi

# Deep nesting ends with a report, or runs, on whatever stack the run gets:
# where the big-stack thread cannot be had (an address-space limit, a
# process limit) the run falls back to the command's own stack.
deep() {  # name, program text
  printf '%s' "$2" > "$tmp/$1.c"
  chmod 644 "$tmp/$1.c"
}
deep parens "int x;"$'\r\n'"int main() { x = $(printf '(%.0s' {1..4900})1$(printf ')%.0s' {1..4900}); print(x); }"
deep recursion "int f(int n) { return $(printf '(%.0s' {1..400})f(n + 1)$(printf ')%.0s' {1..400}); }"$'\r\n'"int main() { f(0); }"
deep arguments "int g(int a, int b, int c) { return a; }"$'\r\n'"int f(int n) { return $(printf 'g(1, 2, %.0s' {1..200})f(n)$(printf ')%.0s' {1..200}); }"$'\r\n'"int main() { f(0); }"
deep ifs "int main() $(printf 'if (1) {%.0s' {1..1240})"
limits=("ulimit -v 65536" "ulimit -v 65536; ulimit -s 1024" "ulimit -s 256")
if [[ $(id -u) == 0 ]] && command -v setpriv > /dev/null && command -v prlimit > /dev/null; then
  chmod 755 "$tmp"
  # RLIMIT_NPROC does not bind root: run as nobody, for whom no thread can start.
  alone="setpriv --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1"
  limits+=("$alone" "ulimit -s 1024; $alone" "ulimit -s 256; $alone")
fi
for limit in "${limits[@]}"; do
  # A sanitizer build cannot start under an address-space limit at all.
  [[ $(bash -c "$limit; exec $morvel" 2>&1) == "Usage: morvel <filename>" ]] || continue
  for name in parens recursion arguments ifs; do
    out=$(bash -c "$limit; exec $morvel $tmp/$name.c" 2>&1 < /dev/null)
    rc=$?
    checks=$((checks + 1))
    case $name:$rc in
      parens:0) [[ $out == "1 " ]] ;;
      ifs:0) [[ -z $out ]] ;;
      *:1) [[ $out == *"nesting too deep in line"* ]] ;;
      *) false ;;
    esac || { echo "FAIL deep $name under '$limit': status $rc, '${out:0:80}'"; fail; }
  done
done

# Under an address-space limit too tight for a big stack of any size, the
# run takes the command's own stack, which the limit keeps from growing as
# far as its size says; tighter still, the memory runs out. A scan of the
# limits where this happens (where the command can start at all), every
# outcome a report or the run's own, never a signal nor a silent failure.
printf 'int main() { print(1); }\r\n' > "$tmp/one.c"
for ((kb = 1000; kb <= 8000; kb += 200)); do
  [[ $(bash -c "ulimit -v $kb; exec $morvel" 2>&1) == "Usage: morvel <filename>" ]] || continue
  for name in one parens recursion ifs; do
    out=$(bash -c "ulimit -v $kb; exec $morvel $tmp/$name.c" 2>&1 < /dev/null)
    rc=$?
    checks=$((checks + 1))
    case $name:$rc in
      one:0 | parens:0) [[ $out == "1 " ]] ;;
      ifs:0) [[ -z $out ]] ;;
      # Even one level may not fit what the limit leaves of the stack.
      *:1) [[ $out == *"nesting too deep in line"* || $out == "morvel: out of memory" ]] ;;
      *) false ;;
    esac || { echo "FAIL $name under 'ulimit -v $kb': status $rc, '${out:0:80}'"; fail; }
  done
done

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
