#!/bin/bash
# The Debian packages installed on a fresh Debian system: a minimal
# debootstrap chroot, made anew each run (nothing cached).
#   debian_test.sh BUILD_DIR WORK SOURCE_DIR VERSION [NPM_TARBALL]
# BUILD_DIR holds the three .deb files (cpack -G DEB). Checks, with no
# variable set: an older release upgrades cleanly, and the -dev package's
# tie to the library holds; morvel runs an example, every installed manual
# page opens; pkg-config (also --static) and the README's host, and a CMake
# project finding morvel::morvel, build and run; the npm package runs in
# the system's Node (18); removing libmorvel0 under libmorvel-dev is
# refused; purging leaves nothing behind. Skipped (77) where it cannot run:
# not root, no debootstrap, or no mirror in reach.
set -euo pipefail
build=$1 work=$2 source=$3 version=$4 npm_tarball=${5:-}
mirror=${MORVEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
suite=bookworm
skip() { echo "SKIPPED: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ $(id -u) == 0 ]] || skip "the chroot needs root"
command -v debootstrap > /dev/null || skip "no debootstrap (tools/setup-deps packages installs it)"
python3 -c "import urllib.request, sys; urllib.request.urlopen(sys.argv[1], timeout=15)" \
  "$mirror/dists/$suite/Release" 2> /dev/null || skip "the mirror $mirror cannot be reached"
debs=()
for package in morvel libmorvel0 libmorvel-dev; do
  deb=$build/${package}_${version}_$(dpkg --print-architecture).deb
  [[ -f $deb ]] || fail "no $deb: run cpack -G DEB in $build"
  debs+=("$deb")
done

root=$work/root
cleanup() { umount "$root/proc" 2> /dev/null || true; }
trap cleanup EXIT
cleanup
rm -rf "$work" && mkdir -p "$work"
debootstrap --variant=minbase "$suite" "$root" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  fail "debootstrap: $(tail -5 "$work/debootstrap.log")"
mount -t proc proc "$root/proc"
# Commands in the chroot run with no variable but a plain PATH.
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }
# The tools a user of the packages brings: a compiler, pkg-config, CMake,
# man and Node.
in_root apt-get install -y -q --no-install-recommends gcc g++ libc6-dev pkg-config cmake make man-db nodejs \
  > "$work/tools.log" 2>&1 || fail "apt-get install of the tools: $(tail -5 "$work/tools.log")"

# What the system holds before, to compare with after the purge.
snapshot() {
  in_root find / -xdev \( -path /proc -o -path /tmp -o -path /var/cache -o -path /var/lib/apt -o -path /var/lib/dpkg \
    -o -path /var/log -o -path /run -o -path /root \) -prune -o -print | sort
}
snapshot > "$work/before.txt"

mkdir -p "$root/tmp/new" "$root/tmp/old" "$root/tmp/src"
cp "${debs[@]}" "$root/tmp/new/"
cp -r "$source/examples" "$source/tests/embed" "$root/tmp/src/"

# An older release: the same packages as version 0.1.0, its ties included.
for deb in "${debs[@]}"; do
  dir=$work/repack/$(basename "$deb" .deb)
  mkdir -p "$dir" && dpkg-deb -R "$deb" "$dir"
  sed -i -e "s/^Version: .*/Version: 0.1.0/" -e "s/(= $version)/(= 0.1.0)/" "$dir/DEBIAN/control"
  [[ ! -f $dir/DEBIAN/shlibs ]] || sed -i "s/(>= $version)/(>= 0.1.0)/" "$dir/DEBIAN/shlibs"
  dpkg-deb --root-owner-group -b "$dir" "$root/tmp/old/" > /dev/null
done
in_root sh -c 'dpkg -i /tmp/old/*.deb' > "$work/old.log" 2>&1 || fail "installing the older release: $(cat "$work/old.log")"
installed() { in_root dpkg-query -W -f '${Version}' "$1"; }
[[ $(installed libmorvel-dev) == 0.1.0 ]] || fail "the older release is not installed"
# The -dev package's tie to its library's version: apt refuses the new
# library alone (it could keep the older -dev package only by removing it),
# and the new -dev package without the new library.
if in_root sh -c "apt-get install -y -q --no-remove /tmp/new/$(basename "${debs[1]}")" > "$work/tie.log" 2>&1; then
  fail "apt installed libmorvel0 $version under libmorvel-dev 0.1.0"
fi
if in_root sh -c "apt-get install -y -q /tmp/new/$(basename "${debs[2]}")" >> "$work/tie.log" 2>&1; then
  fail "apt installed libmorvel-dev $version over libmorvel0 0.1.0"
fi
[[ $(installed libmorvel0) == 0.1.0 && $(installed libmorvel-dev) == 0.1.0 ]] ||
  fail "a refused install changed the packages: $(cat "$work/tie.log")"
[[ -z $(in_root dpkg --audit) ]] || fail "a refused install left: $(in_root dpkg --audit)"
in_root sh -c 'apt-get install -y -q /tmp/new/*.deb' > "$work/upgrade.log" 2>&1 ||
  fail "upgrading: $(tail -5 "$work/upgrade.log")"
for package in morvel libmorvel0 libmorvel-dev; do
  [[ $(installed $package) == "$version" ]] || fail "$package is $(installed $package) after the upgrade"
done
[[ $(in_root sh -c 'ls /usr/lib/*/libmorvel.so.*' | wc -l) == 2 ]] || fail "libraries left by the upgrade: $(in_root sh -c 'ls /usr/lib/*/libmorvel.so.*')"
echo "upgrade: 0.1.0 to $version; the -dev package's tie refused the library or the -dev package alone"

in_root morvel /tmp/src/examples/countdown.c > "$work/countdown.got" || fail "morvel: status $?"
cmp -s "$work/countdown.got" "$source/examples/countdown.out" || fail "morvel countdown.c: $(cat "$work/countdown.got")"
[[ $(in_root morvel-trace --version) == "morvel-trace $version" ]] || fail "morvel-trace --version"
for page in $(in_root dpkg -L morvel | grep '^/usr/share/man/man1/'); do
  name=$(basename "$page" .1.gz)
  in_root man -P cat "$name" > "$work/man.txt" 2> "$work/man.err" || fail "man $name: $(cat "$work/man.err")"
  grep -q "^NAME" "$work/man.txt" && grep -q "morvel $version" "$work/man.txt" || fail "man $name shows: $(head -5 "$work/man.txt")"
done
in_root man -P cat morvel-trace > /dev/null || fail "man morvel-trace"
echo "morvel runs an example; every installed manual page opens"

awk '$0 == "```c host" { inside = 1; next } inside && $0 == "```" { exit } inside { print }' "$source/README.md" > "$root/tmp/src/host.c"
awk '$0 == "```c host" { after = 1 } after && $0 == "```output" { inside = 1; next } inside && $0 == "```" { exit } inside { print }' \
  "$source/README.md" > "$work/host.expected"
in_root sh -c 'cd /tmp/src && cc host.c $(pkg-config --cflags --libs morvel) -o host && ./host && echo "status $?"' \
  > "$work/host.got" 2>&1 || fail "the README's host with pkg-config: $(cat "$work/host.got")"
printf 'status 0\n' | cat "$work/host.expected" - | cmp -s - "$work/host.got" || fail "host: $(cat "$work/host.got")"
in_root sh -c 'cd /tmp/src && cc -static host.c $(pkg-config --static --cflags --libs morvel) -o host-static && ./host-static' \
  > "$work/host-static.got" 2>&1 || fail "the README's host linked statically: $(cat "$work/host-static.got")"
cmp -s "$work/host.expected" "$work/host-static.got" || fail "host-static: $(cat "$work/host-static.got")"
in_root sh -c 'cmake -S /tmp/src/embed -B /tmp/src/embed-build -DMORVEL_WANTED='"$version"' && cmake --build /tmp/src/embed-build && /tmp/src/embed-build/host' \
  > "$work/cmake.log" 2>&1 || fail "a CMake project with find_package(morvel): $(tail -20 "$work/cmake.log")"
echo "pkg-config (shared and --static) and find_package(morvel) build hosts that run"

if [[ -n $npm_tarball ]]; then
  mkdir -p "$root/tmp/npm/node_modules/morvel"
  tar xzf "$npm_tarball" -C "$root/tmp/npm/node_modules/morvel" --strip-components=1
  cp "$source/web/package-test/node-check.mjs" "$root/tmp/npm/"
  in_root sh -c 'cd /tmp/npm && node node-check.mjs /tmp/src/examples/countdown.c /tmp/src/examples/countdown.out' \
    > "$work/node.log" 2>&1 || fail "the npm package in the system's Node: $(cat "$work/node.log")"
  cat "$work/node.log"
else
  echo "the npm package: no tarball given, not run in the system's Node"
fi

if in_root dpkg -r libmorvel0 > "$work/remove.log" 2>&1; then
  fail "dpkg removed libmorvel0 under libmorvel-dev"
fi
in_root sh -c 'test -e /usr/lib/*/libmorvel.so.0' || fail "a refused removal took the library away"
in_root apt-get purge -y -q morvel libmorvel0 libmorvel-dev > "$work/purge.log" 2>&1 || fail "purge: $(tail -5 "$work/purge.log")"
rm -rf "$root/tmp/"*
snapshot > "$work/after.txt"
diff "$work/before.txt" "$work/after.txt" > "$work/left.txt" || fail "left behind or taken away by the packages:
$(cat "$work/left.txt")"
echo "removing libmorvel0 under libmorvel-dev is refused; the purge leaves nothing behind"
cleanup
rm -rf "$work"
echo "packages.debian: 1 passed, 0 failed"
