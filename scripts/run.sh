#!/usr/bin/env bash
# Installs what is missing, builds the Release configuration into build/release
# and starts Halvo. Arguments go to Halvo (for example a "halvo://chat/<id>" link).
# On a machine without a display, run it as: xvfb-run scripts/run.sh
#
# scripts/run.sh --demo: builds build/demo, whose built-in service is a local
# demo service (halvo-demo-service on 127.0.0.1, port HALVO_DEMO_PORT or 8790),
# starts that service, and starts Halvo with its data, keyring and session bus
# in a temporary folder, so the real workspace and keyring are never touched.
# Halvo opens on its welcome page: "Start now" tries it as a guest; "I already
# have an account" signs in with demo@halvo.test / halvo-demo-password; the
# Apple and Google buttons go through the service's own page in the browser.
# The service stops when Halvo exits; HALVO_DEMO_LOG_REQUESTS=1 makes it print
# every request. HALVO_BUILD_JOBS limits the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="${HALVO_BUILD_JOBS:-$(nproc)}"

# Builds the given targets and says how long that took (wall time, and the CPU
# time of the compilers and linkers in minutes) on the standard error.
build_targets() {
  local build="$1" times
  shift
  TIMEFORMAT='%R %U %S'
  times="$( { time cmake --build "$build" --parallel "$jobs" --target "$@" >&3 2>&3; } 3>&2 2>&1 )"
  awk '{ printf "Build: %.0f s wall, %.1f CPU-minutes (%.0f s user, %.0f s system)\n", $1, ($2 + $3) / 60, $2, $3 }' <<<"$times" >&2
}

if [ "${1:-}" != "--demo" ]; then
  build=build/release
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_SANITIZE=OFF -DHALVO_BUILD_TESTS=OFF -DHALVO_BUILD_BENCH=OFF
  build_targets "$build" Halvo
  exec "$build/macos/Runner/Halvo" "$@"
fi
shift

port="${HALVO_DEMO_PORT:-8790}"
origin="http://127.0.0.1:$port"
taken() { (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; }
if taken; then
  echo "Port $port on 127.0.0.1 is taken (another demo service?). Stop what uses it, or pick another port: HALVO_DEMO_PORT=8791 scripts/run.sh --demo" >&2
  exit 1
fi

build=build/demo
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVO_SANITIZE=OFF -DHALVO_BUILD_TESTS=OFF -DHALVO_BUILD_BENCH=OFF \
  -DHALVO_SERVICE_URL="$origin" -DHALVO_GOOGLE_ACCOUNTS_ORIGIN="$origin"
build_targets "$build" Halvo halvo-demo-service

data="$(mktemp -d -t halvo-demo.XXXXXX)"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; fi
  rm -rf "$data"
}
trap cleanup EXIT

"$build/tools/demo_service/halvo-demo-service" --port "$port" &
service_pid=$!
for _ in $(seq 100); do
  taken && break
  kill -0 "$service_pid" 2>/dev/null || { service_pid=""; exit 1; }
  sleep 0.1
done

export HOME="$data/home" XDG_DATA_HOME="$data/home/.local/share" XDG_CONFIG_HOME="$data/home/.config" \
  XDG_CACHE_HOME="$data/home/.cache" XDG_RUNTIME_DIR="$data/runtime"
mkdir -p "$XDG_DATA_HOME/halvo" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# Halvo starts with an empty data folder, on its welcome page; the service has
# printed the demo account to sign in with.
# A session bus and an unlocked keyring of their own, gone with the temporary folder.
status=0
dbus-run-session -- sh -c 'printf demo | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; exec "$@"' \
  sh "$build/macos/Runner/Halvo" "$@" || status=$?
exit "$status"
