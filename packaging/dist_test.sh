#!/bin/bash
# The source release on its own: unpacked where no git checkout is, it holds
# no git, build or npm folder, and it configures, builds and passes its tests.
#   dist_test.sh TARBALL WORK
set -euo pipefail
tarball=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"
tar xzf "$tarball" -C "$work"
name=$(basename "$tarball" .tar.gz)
tree=$work/$name
[[ -d $tree ]] || fail "the tarball does not unpack into $name/"
stray=$(tar tzf "$tarball" | grep -E '(^|/)(\.git|build[^/]*|node_modules)(/|$)' || true)
[[ -z $stray ]] || fail "the tarball holds: $(head -5 <<< "$stray")"
for file in CMakeLists.txt LICENSE README.md include/morvel.h man/morvel.1 packaging/changelog web/package.json examples/countdown.c; do
  [[ -f $tree/$file ]] || fail "the tarball has no $file"
done
cd "$tree"
export GIT_DIR=/nonexistent  # nothing may lean on a git checkout
cmake -S . -B build > "$work/configure.log" 2>&1 || fail "configure: $(tail -20 "$work/configure.log")"
cmake --build build -j"${MORVEL_DIST_JOBS:-6}" > "$work/build.log" 2>&1 || fail "build: $(grep -m5 -A5 'rror' "$work/build.log")"
ctest --test-dir build -j"${MORVEL_DIST_JOBS:-6}" --output-on-failure > "$work/ctest.log" 2>&1 ||
  fail "tests: $(tail -30 "$work/ctest.log")"
tail -3 "$work/ctest.log"
cd / && rm -rf "$work"
echo "packages.dist: 1 passed, 0 failed"
