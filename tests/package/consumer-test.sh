#!/usr/bin/env bash
# The installed package as a project that uses it sees it, in two steps on one build tree:
#   consumer-test.sh build BUILD_DIR TOOLCHAIN_FILE_NAME
#     installs BUILD_DIR into a fresh prefix, checks what the prefix holds, and configures
#     and builds tests/package/consumer against it with find_package(KwLog), the installed
#     toolchain file and the build tree's Wine prefix as emulator;
#   consumer-test.sh run BUILD_DIR
#     runs both consumers (DLLs and static libraries) under Wine and checks the ERROR entry
#     each wrote: one fault, reported with the unit, procedure and line of the consumer's
#     own source. Removes the prefix and the consumer's build when all is well.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
consumer_src="$root/tests/package/consumer"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

[ $# -ge 2 ] || fail "usage: consumer-test.sh build BUILD_DIR TOOLCHAIN | run BUILD_DIR"
step="$1"
build="$(cd "$2" && pwd)"
work="$build/package-test"
prefix="$work/prefix"
consumer_build="$work/consumer"
wineprefix="$build/wineprefix"

# Every path the package promises, relative to the prefix.
check_listing() {
  local missing=()
  local expect=(include/kwlog/KwLog.h lib/cmake/KwLog/KwLogConfig.cmake
    lib/cmake/KwLog/KwLogConfigVersion.cmake lib/cmake/KwLog/KwLogTargets.cmake
    lib/cmake/KwLog/MapFile.cmake lib/cmake/KwLog/MapFileGen.py
    lib/cmake/KwLog/FormResource.cmake lib/cmake/KwLog/toolchain-mingw.cmake
    lib/cmake/KwLog/toolchain-win64.cmake lib/cmake/KwLog/toolchain-win32.cmake
    bin/KwPlatform.dll bin/KwPlatform.map lib/libKwPlatform.dll.a
    bin/libstdc++-6.dll bin/libwinpthread-1.dll)
  for edition in 230 240 250 260 270; do
    expect+=("bin/KwLogRun$edition.dll" "bin/KwLogRun$edition.map" "lib/libKwLogRun$edition.dll.a")
  done
  for lib in kw_rtl kw_classes kw_filer kw_forms kw_db kwlog_core kwlog_watchers kwlog_mapfile \
    kwlog_eventlog kwlog_exceptions kwlog_app; do
    expect+=("lib/lib$lib.a")
  done
  # Every tool the build made, and every header of the platform and the suite.
  for tool in "$build"/tools/*/*.exe; do
    expect+=("bin/$(basename "$tool")")
  done
  while IFS= read -r header; do
    expect+=("include/kwlog/$header")
  done < <(cd "$root" && find platform src -name '*.h')
  for path in "${expect[@]}"; do
    [ -e "$prefix/$path" ] || missing+=("$path")
  done
  # One variant of each edition-dependent library: the one of the build's edition.
  for lib in kwlog_checks kwlog_dataset; do
    local count
    count=$(find "$prefix/lib" -maxdepth 1 -name "lib${lib}_*.a" | wc -l)
    [ "$count" -eq 1 ] || missing+=("exactly one lib/lib${lib}_<edition>.a (found $count)")
  done
  compgen -G "$prefix/bin/libgcc_s_*.dll" >/dev/null || missing+=("bin/libgcc_s_*.dll")
  [ ${#missing[@]} -eq 0 ] || fail "the install lacks: ${missing[*]}"
}

# KwLog::kwlog loads the newest package DLL and the platform DLL on the shared runtime, even
# when the program's code names no symbol of the package; KwLog::kwlog_static needs no DLL of
# the suite or the compiler.
check_imports() {
  local dlls
  dlls=$(objdump -p "$consumer_build/kwlog-consumer.exe" | sed -n 's/^\s*DLL Name: //p')
  for dll in KwLogRun270.dll KwPlatform.dll libstdc++-6.dll; do
    grep -qx "$dll" <<<"$dlls" || fail "kwlog-consumer.exe does not import $dll: $dlls"
  done
  dlls=$(objdump -p "$consumer_build/kwlog-consumer-static.exe" | sed -n 's/^\s*DLL Name: //p')
  if grep -E '^(Kw|libstdc|libgcc|libwinpthread)' <<<"$dlls"; then
    fail "kwlog-consumer-static.exe imports DLLs of the suite or the compiler"
  fi
}

# kwlog_copy_dlls puts the suite's DLLs with their map files beside the program, so that its
# reports name the frames inside them.
check_copied() {
  for file in KwPlatform.dll KwPlatform.map KwLogRun270.dll KwLogRun270.map; do
    [ -f "$consumer_build/$file" ] || fail "kwlog_copy_dlls left $file out"
  done
}

build_consumer() {
  local toolchain="$1"
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install $build"; }
  check_listing
  cmake -S "$consumer_src" -B "$consumer_build" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/KwLog/$toolchain" \
    -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run;--prefix;$wineprefix" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring the consumer"; }
  cmake --build "$consumer_build" -j "${KW_JOBS:-2}" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "building the consumer"; }
  if grep -i 'warning:' "$work/build.log"; then fail "the consumer builds with warnings"; fi
  check_imports
  check_copied
  echo "installed into $prefix and built the consumer in $consumer_build"
}

# The ERROR entry of one consumer: its fault, raised in the consumer's own code.
check_report() {
  local exe="$1" log="$2"
  [ -f "$log" ] || fail "$exe wrote no log $log"
  xmllint --noout "$log" || fail "$log is not well-formed"
  local count line expected actual
  count=$(xmllint --xpath 'count(/DATA/ERROR)' "$log")
  [ "$count" = 1 ] || fail "$log holds $count ERROR entries, not 1"
  line=$(grep -n -F '// the faulting line' "$consumer_src/ConsumerForm.cpp" | cut -d: -f1)
  expected=$(printf '\nUnit: ConsumerForm\nProcedure: kwconsumer::TConsumerForm::FaultButtonClick(kwlog::vcl::TObject*)\nLine No: %s' "$line")
  actual=$(xmllint --xpath 'string(/DATA/ERROR/LINE)' "$log")
  [ "$actual" = "$expected" ] ||
    fail "$exe reported the source line as '$actual', expected '$expected'"
  actual=$(xmllint --xpath 'string(/DATA/ERROR/CLASSNAME)' "$log")
  [ "$actual" = "Classname: EAccessViolation" ] || fail "$exe reported '$actual'"
  actual=$(xmllint --xpath 'string(/DATA/ERROR/MESSAGE)' "$log")
  [[ "$actual" == *"in module '$exe.exe'. Write of address 0"* ]] ||
    fail "$exe's fault is not placed in its own module: '$actual'"
}

run_consumers() {
  [ -d "$consumer_build" ] || fail "no consumer build in $consumer_build (run the build step first)"
  for exe in kwlog-consumer kwlog-consumer-static; do
    local log="$work/$exe.xml"
    rm -f "$log"
    "$root/scripts/wine-run" --prefix "$wineprefix" "$consumer_build/$exe.exe" "Z:$log" ||
      fail "$exe exited with $?"
    check_report "$exe" "$log"
    echo "$exe: ERROR entry with its source line"
  done
  rm -rf "$work"
}

case "$step" in
  build)
    [ $# -eq 3 ] || fail "usage: consumer-test.sh build BUILD_DIR TOOLCHAIN"
    build_consumer "$3"
    ;;
  run) run_consumers ;;
  *) fail "unknown step $step" ;;
esac
