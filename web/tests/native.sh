#!/bin/bash
# Builds the native morvel and the test suite with the web build's nesting
# limit (so that both sides report "nesting too deep" alike), and collects
# every program the suite runs, with its input, as seed files: the
# programs the Node test compares. Usage: native.sh SOURCE_DIR BUILD_DIR NEST_LIMIT
set -euo pipefail
source_dir=$1 build_dir=$2 nest_limit=$3
cmake -S "$source_dir" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release \
  -DMORVEL_LTO=OFF -DCMAKE_CXX_FLAGS="-DMORVEL_NEST_LIMIT=$nest_limit" > "$build_dir.configure.log"
cmake --build "$build_dir" -j4 --target morvel morvel_tests
rm -rf "$build_dir/seeds"
mkdir -p "$build_dir/seeds"
# The suite's verdict is not wanted here (the limit differs from its own):
# only the programs it runs.
MORVEL_SEED_DIR="$build_dir/seeds" "$build_dir/tests/morvel_tests" > "$build_dir/seeds.log" 2>&1 || true
count=$(find "$build_dir/seeds" -type f | wc -l)
echo "native morvel built; $count test-suite programs collected"
(( count > 0 ))
