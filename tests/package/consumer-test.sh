#!/usr/bin/env bash
# The installed package as a project that uses it sees it, in two steps on one build tree:
#   consumer-test.sh build BUILD_DIR TOOLCHAIN_FILE_NAME
#     installs BUILD_DIR into a fresh prefix, checks what the prefix holds, and configures
#     and builds tests/package/consumer against it with find_package(KwLog), the installed
#     toolchain file and the build tree's Wine prefix as emulator, with a use of every
#     class of the installed headers through kwlog/KwLog.h alone; configure and build must
#     be free of warnings and linker messages, and KwLog.h must reach every installed
#     header. Configured without a build type, the consumer must be warned that its
#     reports would name no source lines;
#   consumer-test.sh run BUILD_DIR
#     runs both consumers (DLLs and static libraries) under Wine, once faulting in their own
#     code and once inside the package's, and checks the ERROR entry each run wrote: one
#     fault, reported with the unit, procedure and line of the source that faulted. Removes
#     the prefix and the consumer's build when all is well.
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
  # Every tool the build made.
  for tool in "$build"/tools/*/*.exe; do
    expect+=("bin/$(basename "$tool")")
  done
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
  local internal
  for internal in src/exceptions/LogDlgOnScreen.h src/core/SimpleMapiSeams.h \
    src/core/GroupCommit.h platform/forms/WindowClass.h; do
    [ ! -e "$prefix/include/kwlog/$internal" ] || fail "the internal header $internal is installed"
  done
  local binary
  for binary in "$prefix"/bin/*.dll "$prefix"/bin/*.exe; do
    if objdump -h "$binary" | grep -q ' \.debug_'; then
      fail "$(basename "$binary") is installed with debug information"
    fi
  done
}

# The installed headers that KwLog.h does not reach, read from the compiler's dependency
# file of the interface check; and the check must use classes of the whole interface. The
# C interface's header (kwlog/kwlogc.h) stands apart: C hosts include it alone.
check_interface() {
  local source="$1" deps
  local name
  for name in kwlog::vcl::TThread kwlog::vcl::TForm kwlog::TKwExceptionLog \
    kwlog::TKwLCheckProcessor; do
    grep -qx "using ::$name;" "$source" || fail "the interface check does not use $name"
  done
  deps=$(find "$consumer_build/CMakeFiles/kwlog-interface.dir" -name '*.d' -print -quit)
  [ -n "$deps" ] || fail "the interface check left no dependency file"
  local unreached
  unreached=$(comm -23 \
    <(find "$prefix/include" -name '*.h' ! -name kwlogc.h -exec realpath {} + | sort) \
    <(tr ' \\' '\n\n' <"$deps" | grep '\.h$' | xargs realpath | sort -u))
  [ -z "$unreached" ] || fail "kwlog/KwLog.h does not include the installed headers $unreached"
}

# Without a build type the compiler makes no debug information: kwlog_add_map_file must say
# so for each program, naming the fix.
check_build_type_warning() {
  local toolchain="$1" log="$work/configure-no-build-type.log"
  cmake -S "$consumer_src" -B "$work/consumer-no-build-type" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/KwLog/$toolchain" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run;--prefix;$wineprefix" \
    >"$log" 2>&1 || { cat "$log"; fail "configuring the consumer without a build type"; }
  local fix='Configure with -DCMAKE_BUILD_TYPE=RelWithDebInfo' count
  count=$(tr -s ' \n' ' ' <"$log" | { grep -o -F "$fix" || true; } | wc -l)
  [ "$count" -eq 2 ] ||
    { cat "$log"; fail "no warning for each program built without debug information"; }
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
  # The package's targets ask for C++20 themselves: the consumer must not.
  if grep -n 'CMAKE_CXX_STANDARD' "$consumer_src/CMakeLists.txt"; then
    fail "the consumer sets the C++ standard itself"
  fi
  rm -rf "$work"
  mkdir -p "$work"
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install $build"; }
  check_listing
  local interface="$work/PublicInterface.cpp"
  python3 "$root/tests/package/public-interface.py" "$prefix/include/kwlog" "$interface"
  cmake -S "$consumer_src" -B "$consumer_build" \
    -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/KwLog/$toolchain" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/wine-run;--prefix;$wineprefix" \
    -DKWLOG_INTERFACE_SOURCE="$interface" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configuring the consumer"; }
  if grep -i 'warning' "$work/configure.log"; then fail "the consumer configures with warnings"; fi
  cmake --build "$consumer_build" -j "${KW_JOBS:-2}" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "building the consumer"; }
  # The linker's own messages (a resource linked twice, say) carry no "warning:".
  if grep -i -E 'warning|-ld: ' "$work/build.log"; then fail "the consumer builds with warnings"; fi
  check_imports
  check_interface "$interface"
  check_build_type_warning "$toolchain"
  check_copied
  echo "installed into $prefix and built the consumer in $consumer_build"
}

# The line of FILE (from the source root) that holds TEXT.
line_of() {
  local line
  line=$(grep -n -F "$2" "$root/$1" | cut -d: -f1)
  [ "$(wc -w <<<"$line")" -eq 1 ] || fail "'$2' is not on exactly one line of $1"
  echo "$line"
}

# The ERROR entry of one run: its fault, raised in MODULE, at the unit, procedure and line
# given.
check_report() {
  local exe="$1" log="$2" module="$3" unit="$4" procedure="$5" line="$6"
  [ -f "$log" ] || fail "$exe wrote no log $log"
  xmllint --noout "$log" || fail "$log is not well-formed"
  local count expected actual
  count=$(xmllint --xpath 'count(/DATA/ERROR)' "$log")
  [ "$count" = 1 ] || fail "$log holds $count ERROR entries, not 1"
  expected=$(printf '\nUnit: %s\nProcedure: %s\nLine No: %s' "$unit" "$procedure" "$line")
  actual=$(xmllint --xpath 'string(/DATA/ERROR/LINE)' "$log")
  [ "$actual" = "$expected" ] ||
    fail "$exe reported the source line as '$actual', expected '$expected'"
  actual=$(xmllint --xpath 'string(/DATA/ERROR/CLASSNAME)' "$log")
  [ "$actual" = "Classname: EAccessViolation" ] || fail "$exe reported '$actual'"
  actual=$(xmllint --xpath 'string(/DATA/ERROR/MESSAGE)' "$log")
  [[ "$actual" == *"in module '$module'. Write of address 0"* ]] ||
    fail "$exe's fault is not placed in $module: '$actual'"
}

# Runs EXE with ARGS... after the log file and checks its report as check_report does.
run_consumer() {
  local exe="$1" tag="$2" module="$3" unit="$4" procedure="$5" line="$6"
  shift 6
  local log="$work/$exe-$tag.xml"
  rm -f "$log"
  "$root/scripts/wine-run" --prefix "$wineprefix" "$consumer_build/$exe.exe" "Z:$log" "$@" ||
    fail "$exe $tag exited with $?"
  check_report "$exe" "$log" "$module" "$unit" "$procedure" "$line"
  echo "$exe: the fault in $module reported with its source line ($unit, line $line)"
}

run_consumers() {
  [ -d "$consumer_build" ] || fail "no consumer build in $consumer_build (run the build step first)"
  local own package own_proc package_proc
  own=$(line_of tests/package/consumer/ConsumerForm.cpp '// the faulting line')
  own_proc='kwconsumer::TConsumerForm::FaultButtonClick(kwlog::vcl::TObject*)'
  package=$(line_of src/core/LogBase.cpp 'FActive = Value;')
  package_proc='kwlog::TKwLogBase::SetActive(bool)'
  for exe in kwlog-consumer kwlog-consumer-static; do
    run_consumer "$exe" own "$exe.exe" ConsumerForm "$own_proc" "$own"
  done
  # The installed package DLL is stripped: the installed map beside it names the line.
  run_consumer kwlog-consumer package KwLogRun270.dll LogBase "$package_proc" "$package" \
    package "Z:$prefix/bin/KwLogRun270.map"
  # Linked statically, the package's code is the program's, its lines in the program's map.
  run_consumer kwlog-consumer-static package kwlog-consumer-static.exe LogBase \
    "$package_proc" "$package" package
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
