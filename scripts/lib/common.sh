# Shared by scripts/test and scripts/demo: build trees and the Xvfb display.

KW_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KW_JOBS="${KW_JOBS:-$(nproc)}"

# kw_build TARGET [cmake targets...]: configures and builds build/TARGET.
kw_build() {
  local target="$1"
  shift
  local dir="$KW_ROOT/build/$target"
  mkdir -p "$KW_ROOT/build"
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S "$KW_ROOT" -B "$dir" -DCMAKE_TOOLCHAIN_FILE="$KW_ROOT/cmake/toolchain-$target.cmake" \
      >"$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; return 1; }
  fi
  local args=()
  for t in "$@"; do args+=(--target "$t"); done
  cmake --build "$dir" -j "$KW_JOBS" "${args[@]}"
}

# kw_start_xvfb: starts one Xvfb with a 24-bit screen on a display number it picks itself
# (so that parallel runs never share one) and exports KW_DISPLAY; kw_stop_xvfb ends it.
kw_start_xvfb() {
  local numfile
  numfile="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac 3>"$numfile" >/dev/null 2>&1 &
  KW_XVFB_PID=$!
  local i=0
  until [ -s "$numfile" ] && [ -e "/tmp/.X11-unix/X$(tr -dc 0-9 <"$numfile")" ]; do
    sleep 0.1
    i=$((i + 1))
    if [ $i -gt 100 ] || ! kill -0 "$KW_XVFB_PID" 2>/dev/null; then
      rm -f "$numfile"
      echo "Xvfb did not start" >&2
      return 1
    fi
  done
  export KW_DISPLAY=":$(tr -dc 0-9 <"$numfile")"
  rm -f "$numfile"
}

kw_stop_xvfb() {
  if [ -n "${KW_XVFB_PID:-}" ]; then
    kill "$KW_XVFB_PID" 2>/dev/null
    wait "$KW_XVFB_PID" 2>/dev/null || true
  fi
  KW_XVFB_PID=""
}

# kw_stop_wine TARGET: ends the Wine server of that build tree's prefix.
kw_stop_wine() {
  local prefix
  for prefix in "$KW_ROOT/build/$1"/wineprefix*/; do
    [ -f "$prefix/system.reg" ] && { WINEPREFIX="${prefix%/}" wineserver -k 2>/dev/null || true; }
  done
  return 0
}
