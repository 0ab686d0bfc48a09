#!/usr/bin/env bash
# Serves the web build (scripts/build-web.sh) on 127.0.0.1 and prints its address; Ctrl-C stops.
# Usage: scripts/serve-web.sh [port]   (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
if ! [[ $port =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "serve-web.sh: port must be a number from 1 to 65535, not '$port'" >&2
  exit 2
fi
if [ ! -f build-web/site/index.html ]; then
  echo "serve-web.sh: no web build yet; run scripts/build-web.sh first" >&2
  exit 1
fi
echo "The show is at http://127.0.0.1:$port/"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/site
