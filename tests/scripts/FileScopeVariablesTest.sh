#!/usr/bin/env bash
# scripts/check-globals on a build of two small files: their file-scope
# mutable variables (plain, in an anonymous namespace, a pointer to a
# function, a class's static member, a header's inline and static variables
# used by both) are reported with file and line and fail the check until they
# are on the list; a constant made at start-up, a plain constant and a
# function's own static whose comment says it is process-wide are not
# reported, nor anything of a test folder. The
# same files in a unity batch give the same list, an -O0 build reports the
# static it keeps that is never written, and a stale entry is only a note.
# A function's own mutable static is held to a list of its own (see below).
# Then the real build must pass.
#   FileScopeVariablesTest.sh <path of scripts/check-globals> <build folder>
set -euo pipefail
check="$1"
real_build="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
src="$work/src"
mkdir -p "$src"

cat >"$src/Shared.h" <<'CPP'
#pragma once
inline int openWindows = 0;
static int headerCopies = 0;
CPP
cat >"$src/Second.cpp" <<'CPP'
#include "Shared.h"
int windowClosed() { return --openWindows + headerCopies++; }
CPP
cat >"$src/Fixture.cpp" <<'CPP'
#include "Shared.h"
const char* intern(const char* text);  // elsewhere: the values are made at start-up
int counter = 0;
namespace {
const char* lastName = intern("none");
const char* const kTitle = intern("title");
}
static double (*scaleHook)(double) = nullptr;
const int kLimit = 3;
struct Table { static int rows; };
int Table::rows = 2;
int nextSerial() { static int serial = 0; return ++serial; }  // process-wide: only nextSerial changes it
void rename(const char* n) { lastName = n ? n : kTitle; }
const char* name() { return lastName; }
double scaled(double v) { return scaleHook ? scaleHook(v) : v * kLimit; }
void setScaleHook(double (*hook)(double)) { scaleHook = hook; }
int windowOpened() { return ++openWindows + headerCopies++; }
static int spareSlots = 4;
int slots() { return spareSlots; }
CPP

# entry <build> <object relative to build> <source> <flags...>: adds the
# command to <build>/entries, as CMake would name it; compile: and runs it.
entry() {
  local build="$1" obj="$2" source="$3"
  shift 3
  mkdir -p "$build/$(dirname "$obj")"
  printf '{"directory": "%s", "command": "c++ -std=c++17 %s -o %s -c %s", "file": "%s"}\n' \
    "$build" "$*" "$obj" "$source" "$source" >>"$build/entries"
}
compile() {
  entry "$@"
  local build="$1" obj="$2" source="$3"
  shift 3
  (cd "$build" && c++ -std=c++17 "$@" -o "$obj" -c "$source")
}
# finish <build>: writes compile_commands.json from the entries.
finish() {
  { echo "["; paste -sd, "$1/entries"; echo "]"; } >"$1/compile_commands.json"
}

plain="$work/plain"
compile "$plain" lib/CMakeFiles/orv_fixture.dir/Fixture.cpp.o "$src/Fixture.cpp" -O2
compile "$plain" lib/CMakeFiles/orv_fixture.dir/Second.cpp.o "$src/Second.cpp" -O2
entry "$plain" tests/lib/CMakeFiles/orv_fixture_more.dir/Fixture.cpp.o "$src/Fixture.cpp" -O2
cp "$plain/lib/CMakeFiles/orv_fixture.dir/Fixture.cpp.o" "$plain/tests/lib/CMakeFiles/orv_fixture_more.dir/"
finish "$plain"

list="$work/list.txt"
status=0
out="$("$check" --list "$list" "$plain" 2>/dev/null)" || status=$?
[ "$status" -eq 1 ] || { echo "new variables passed (exit $status): $out"; exit 1; }
for expected in "$src/Fixture.cpp:3: new file-scope variable counter in orv_fixture" \
                "$src/Fixture.cpp:5: new file-scope variable (anonymous namespace)::lastName in orv_fixture" \
                "$src/Fixture.cpp:8: new file-scope variable scaleHook in orv_fixture" \
                "$src/Fixture.cpp:11: new file-scope variable Table::rows in orv_fixture" \
                ": new file-scope variable openWindows in orv_fixture" \
                ": new file-scope variable headerCopies in orv_fixture"; do
  grep -qF "$expected" <<<"$out" || { echo "not reported: $expected"; echo "$out"; exit 1; }
done
[ "$(wc -l <<<"$out")" -eq 6 ] || { echo "more than the six variables reported: $out"; exit 1; }

"$check" --list "$list" --update "$plain" >/dev/null
[ "$(grep -vc '^#' "$list")" -eq 6 ] || { echo "the list does not hold the six:"; cat "$list"; exit 1; }
"$check" --list "$list" "$plain" >/dev/null || { echo "a build matching its list was refused"; exit 1; }

# An entry that is gone is a note, not a failure.
cp "$list" "$work/stale.txt"
echo "orv_fixture removedLongAgo" >>"$work/stale.txt"
out="$("$check" --list "$work/stale.txt" "$plain")" || { echo "a stale entry failed the check"; exit 1; }
grep -qF "note: orv_fixture removedLongAgo: no longer there, can be removed from the list" <<<"$out" \
  || { echo "stale entry not noted: $out"; exit 1; }

# The same source in a unity batch.
unity="$work/unity"
batch="$unity/lib/CMakeFiles/orv_fixture.dir/Unity/unity_0_cxx.cxx"
mkdir -p "$(dirname "$batch")"
printf '#include "%s"\n' "$src/Fixture.cpp" "$src/Second.cpp" >"$batch"
compile "$unity" lib/CMakeFiles/orv_fixture.dir/Unity/unity_0_cxx.cxx.o "$batch" -O2
finish "$unity"
"$check" --list "$work/unity.txt" --update "$unity" >/dev/null
diff "$list" "$work/unity.txt" || { echo "a unity batch changed the list"; exit 1; }

# An unoptimized build keeps the static that is never written, which the
# optimized one drops: reported, with the hint; the list is not written from it.
debug="$work/debug"
compile "$debug" lib/CMakeFiles/orv_fixture.dir/Fixture.cpp.o "$src/Fixture.cpp" -O0
compile "$debug" lib/CMakeFiles/orv_fixture.dir/Second.cpp.o "$src/Second.cpp" -O0
finish "$debug"
status=0
out="$("$check" --list "$list" "$debug" 2>"$work/err")" || status=$?
[ "$status" -eq 1 ] && [ "$out" = "$src/Fixture.cpp:18: new file-scope variable spareSlots in orv_fixture" ] \
  && grep -q "not optimized (-O0).*better made const" "$work/err" \
  || { echo "an -O0 build's never written static (exit $status): $out"; cat "$work/err"; exit 1; }
if "$check" --list "$work/debug.txt" --update "$debug" 2>/dev/null; then
  echo "the list was written from an -O0 build"; exit 1
fi

# A function's own mutable static has a list of its own beside the list of
# variables: a window's picks kept in a function, a counter and a lambda's
# static are reported with file and line; a static const one, a constexpr
# one and a process-wide registry whose comment says who changes it are not.
# --update writes the list and keeps the note that says what an entry is.
cat >"$src/Locals.cpp" <<'CPP'
#include <map>
#include <string>
std::map<int, std::string>& picksOfWindow() { static std::map<int, std::string> picks; return picks; }
const std::string& title() { static const std::string text("x"); return text; }
int limit() { static constexpr int most = 4; return most; }
// The process-wide table of units: only setUnit changes it.
std::map<int, double>& units() { static std::map<int, double> table; return table; }
void setUnit(int key, double scale) { units()[key] = scale; }
namespace {
struct Counter {
    int next(int n)
    {
        static int calls = 0;
        auto add = [n]() { static int sum = 0; return sum += n; };
        return ++calls + add();
    }
};
} // namespace
int counted(int n) { Counter c; return c.next(n); }
CPP
locals="$work/locals"
compile "$locals" lib/CMakeFiles/orv_fixture.dir/Locals.cpp.o "$src/Locals.cpp" -O2
finish "$locals"
mkdir -p "$work/locals-lists"
status=0
out="$("$check" --list "$work/locals-lists/variables.txt" "$locals" 2>"$work/err")" || status=$?
[ "$status" -eq 1 ] || { echo "new function-local statics passed (exit $status): $out"; exit 1; }
grep -q "function-local static(s) not in .*function-local-statics.txt" "$work/err" \
  || { echo "the failure does not name the list: $(cat "$work/err")"; exit 1; }
for expected in "$src/Locals.cpp:3: new function-local static picksOfWindow()::picks in orv_fixture" \
                "$src/Locals.cpp:13: new function-local static (anonymous namespace)::Counter::next(int)::calls in orv_fixture" \
                "$src/Locals.cpp:14: new function-local static (anonymous namespace)::Counter::next(int)::{lambda()#1}::operator()() const::sum in orv_fixture"; do
  grep -qF "$expected" <<<"$out" || { echo "not reported: $expected"; echo "$out"; exit 1; }
done
[ "$(wc -l <<<"$out")" -eq 3 ] || { echo "more than the three statics reported: $out"; exit 1; }

"$check" --list "$work/locals-lists/variables.txt" --update "$locals" >/dev/null
statics="$work/locals-lists/function-local-statics.txt"
[ "$(grep -vc '^#' "$statics")" -eq 3 ] || { echo "the list does not hold the three:"; cat "$statics"; exit 1; }
sed -i 's/^orv_fixture picksOfWindow()::picks$/& # the picks of every window, by window/' "$statics"
"$check" --list "$work/locals-lists/variables.txt" "$locals" >/dev/null \
  || { echo "a build matching its list of statics was refused"; exit 1; }
"$check" --list "$work/locals-lists/variables.txt" --update "$locals" >/dev/null
grep -qxF "orv_fixture picksOfWindow()::picks  # the picks of every window, by window" "$statics" \
  || { echo "--update lost the note of an entry:"; cat "$statics"; exit 1; }
# The list can be named.
cp "$statics" "$work/named.txt"
rm "$statics"
"$check" --list "$work/locals-lists/variables.txt" --statics "$work/named.txt" "$locals" >/dev/null \
  || { echo "the list named by --statics was not read"; exit 1; }

"$check" "$real_build"
