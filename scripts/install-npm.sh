#!/usr/bin/env bash
# Installs the npm modules of the web tests (puppeteer-core) from package-lock.json with `npm ci`,
# unless node_modules already holds exactly that lockfile's set.
set -euo pipefail
cd "$(dirname "$0")/.."
stamp=node_modules/.installed-from-lock
wanted=$(sha256sum package-lock.json | cut -d' ' -f1)
command -v npm >/dev/null || { echo "install-npm.sh: npm, Node.js's package manager, is missing" >&2; exit 1; }
[ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ] && exit 0
echo "Installing the npm modules of package-lock.json"
npm ci --include=dev --no-audit --no-fund --loglevel=error
echo "$wanted" > "$stamp"
