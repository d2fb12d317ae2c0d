#!/bin/bash
# lintian on the three Debian packages in BUILD_DIR: no error and no warning
# (the overrides the packages carry say why each kept tag is kept).
#   lintian_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1 version=$2
command -v lintian > /dev/null || { echo "SKIPPED: no lintian (tools/setup-deps packages installs it)"; exit 77; }
arch=$(dpkg --print-architecture)
debs=("$build/morvel_${version}_$arch.deb" "$build/libmorvel0_${version}_$arch.deb" "$build/libmorvel-dev_${version}_$arch.deb")
for deb in "${debs[@]}"; do
  [[ -f $deb ]] || { echo "FAIL: no $deb" >&2; exit 1; }
done
# (--show-overrides would count the overridden tags as failures.)
lintian --fail-on error,warning --display-info "${debs[@]}"
echo "lintian: no error and no warning in ${#debs[@]} packages"
