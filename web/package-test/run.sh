#!/bin/bash
# The npm package as a user gets it: run.sh TARBALL WORK EXAMPLES
# - the tarball holds the module, the wasm, the types, README, LICENSE and
#   the manifest, and nothing else;
# - installed from it into a new project (no registry: the package has no
#   dependencies), tsc checks a typed program against its declarations;
# - Node runs an example through `import { loadMorvel } from 'morvel'`;
# - esbuild bundles the typed program, and headless Chromium runs the page
#   served over HTTP with the wasm file beside the bundle.
# tsc and esbuild come from this folder's node_modules (npm ci, through
# `tools/setup-deps packages`).
set -euo pipefail
tarball=$1 work=$2 examples=$3
here=$(cd "$(dirname "$0")" && pwd)
tools=$here/node_modules/.bin
fail() { echo "FAIL: $*" >&2; exit 1; }
if [[ ! -x $tools/tsc || ! -x $tools/esbuild ]]; then
  echo "SKIPPED: no tsc or esbuild in $here/node_modules (tools/setup-deps packages installs them)"
  exit 77
fi

# The files a user needs, and beside them only modules the module imports.
entries=$(tar tzf "$tarball")
for file in LICENSE README.md package.json morvel.mjs morvel.d.ts morvel_core.mjs morvel_core.wasm; do
  grep -qx "package/$file" <<< "$entries" || fail "the tarball has no $file: $entries"
done
extra=$(grep -vxE 'package/(LICENSE|README\.md|package\.json|morvel\.d\.ts|morvel_core\.wasm|[A-Za-z0-9_-]+\.mjs)' <<< "$entries" || true)
[[ -z $extra ]] || fail "the tarball holds more: $extra"

rm -rf "$work" && mkdir -p "$work/project"
cd "$work/project"
echo '{ "name": "morvel-user", "private": true, "type": "module" }' > package.json
npm install --offline --no-audit --no-fund --loglevel=error "$tarball" > /dev/null
[[ -f node_modules/morvel/morvel_core.wasm ]] || fail "npm install put no morvel in node_modules"
cp "$here/app.ts" "$here/tsconfig.json" "$here/node-check.mjs" "$here/index.html" .

"$tools/tsc" -p tsconfig.json || fail "tsc --noEmit on the typed program"
echo "tsc: the typed program checks, its misuses are refused"

node node-check.mjs "$examples/countdown.c" "$examples/countdown.out" || fail "Node"

mkdir site
"$tools/esbuild" app.ts --bundle --format=esm --log-level=warning --outfile=site/app.js || fail "esbuild"
cp index.html node_modules/morvel/morvel_core.wasm "$examples/countdown.c" site/
echo "esbuild: bundled into site/app.js"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 -m http.server --bind 127.0.0.1 -d site "$port" > server.log 2>&1 &
server=$!
trap 'kill $server 2> /dev/null || true' EXIT
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/')" 2> /dev/null && break
  sleep 0.1
done
sandbox=()
[[ $(id -u) != 0 ]] || sandbox=(--no-sandbox)
browser=${MORVEL_CHROMIUM:-chromium}
timeout 120 "$browser" --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --user-data-dir="$work/chromium-profile" "${sandbox[@]}" \
  --virtual-time-budget=30000 --dump-dom "http://127.0.0.1:$port/index.html" > dom.html 2> chromium.log ||
  fail "chromium: $(tail -5 chromium.log)"
node -e '
  const fs = require("fs");
  const [dom, expected, version] = process.argv.slice(1);
  const m = /<pre id="result">([^<]*)<\/pre>/.exec(fs.readFileSync(dom, "utf8"));
  if (!m) { console.error("no result in the page"); process.exit(1); }
  const text = m[1].replace(/&quot;/g, "\"").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&");
  let got;
  try { got = JSON.parse(text); } catch { console.error("the page says: " + text); process.exit(1); }
  const want = { version, stdout: fs.readFileSync(expected, "latin1"), status: 0, calls: ["main", "f"],
    findings: ["3:initialiser"] };
  for (const key of Object.keys(want)) {
    if (JSON.stringify(got[key]) !== JSON.stringify(want[key])) {
      console.error(`${key}: ${JSON.stringify(got[key])}, not ${JSON.stringify(want[key])}`);
      process.exit(1);
    }
  }
  if (typeof got.error !== "string") { console.error("no error message: " + text); process.exit(1); }
  if (!(got.recorded > 0)) { console.error("no events decoded from the recording: " + text); process.exit(1); }
' dom.html "$examples/countdown.out" "$(node -p 'require("./node_modules/morvel/package.json").version')" ||
  fail "the bundled page in Chromium"
grep -q '"GET /morvel_core.wasm HTTP' server.log || fail "the page did not fetch morvel_core.wasm beside the bundle"
echo "chromium: the bundled page ran the example"
echo "web.package: 1 passed, 0 failed"
