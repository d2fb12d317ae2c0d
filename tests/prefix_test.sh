#!/bin/bash
# The README's lines for a prefix install (its ```sh prefix block), run as
# written on a throw-away prefix with no variable of the caller's: the
# commands run from PATH, `man` finds every installed page and still the
# system's, and the README's host builds against the shared library (found
# through its rpath) and statically (through pkg-config --static).
# prefix_test.sh BUILD_DIR WORK README EXAMPLES
set -euo pipefail
build=$1 work=$2 readme=$3 examples=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
block() {  # the lines of the fenced block opened by ```$1
  awk -v open='```'"$1" '$0 == open { inside = 1; next } inside && $0 == "```" { exit } inside { print }' "$readme"
}
output_after() {  # the lines of the first ```output block after the one opened by ```$1
  awk -v open='```'"$1" '$0 == open { after = 1 } after && $0 == "```output" { inside = 1; next }
                         inside && $0 == "```" { exit } inside { print }' "$readme"
}
rm -rf "$work" && mkdir -p "$work/home"
prefix=$work/home/.local
lines=$(block "sh prefix")
[[ -n $lines ]] || fail "no \`\`\`sh prefix block in the README"
block "c host" > "$work/host.c"
output_after "c host" > "$work/host.expected"
[[ -s $work/host.c && -s $work/host.expected ]] || fail "no host program and output in the README"

# The README's $HOME is the test's, its build folder this build.
script=${lines//cmake --install build /cmake --install \"$build\" }
cd "$work"
env -u PKG_CONFIG_PATH -u LD_LIBRARY_PATH -u MANPATH -u LIBRARY_PATH -u CPATH HOME="$work/home" \
  bash -euo pipefail -c "$script
    morvel '$examples/countdown.c' > countdown.got
    command -v morvel > morvel.path
    if command -v man > /dev/null; then
      for page in \"\$HOME/.local/share/man/man1\"/*.1; do
        name=\$(basename \"\$page\" .1)
        [[ \$(man -w \"\$name\") == \"\$page\" ]] || { echo \"man -w \$name: \$(man -w \"\$name\" 2>&1)\"; exit 1; }
      done
      if env -u MANPATH man -w man > /dev/null 2>&1; then
        man -w man > /dev/null || { echo 'MANPATH hides the system pages'; exit 1; }
      fi
    fi" > script.log 2>&1 || fail "the README's lines: $(cat script.log)"
[[ $(cat morvel.path) == "$prefix/bin/morvel" ]] || fail "morvel on PATH is $(cat morvel.path)"
cmp -s countdown.got "$examples/countdown.out" || fail "morvel from PATH: $(cat countdown.got)"

for host in host host-static; do
  out=$(env -u LD_LIBRARY_PATH "./$host"; echo "status $?")
  [[ $out == "$(cat host.expected)"$'\n'"status 0" ]] || fail "$host: $out"
done
readelf -d host | grep -q 'NEEDED.*libmorvel\.so\.0' || fail "host does not link the shared library"
! readelf -d host-static 2> /dev/null | grep -q NEEDED || fail "host-static links shared libraries"

# Every installed command starts with the loader's default paths only.
for command in "$prefix"/bin/*; do
  if env -u LD_LIBRARY_PATH ldd "$command" 2>&1 | grep -q 'not found'; then
    fail "$(basename "$command") does not find its libraries: $(ldd "$command" 2>&1 | grep 'not found')"
  fi
done
echo "prefix: the README's lines work on $prefix"
