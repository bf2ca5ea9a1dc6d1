#!/usr/bin/env bash
# The way CI runs a test program (ORV_TEST_EACH_ALONE): every test in a
# process of its own, so a test that passes only after another fails; a
# failed test tried once more, and listed where ORV_TEST_RETRY_DIR says when
# it passes then; a crash and a hang failing the run, each named; colours in
# the output deciding nothing; a filter picking the tests; every test of the
# program in exactly one shard.
#   EachTestAloneTest.sh <the runner probe program>
set -uo pipefail
# The probe's deliberate second tries belong to this test alone: only the run
# below that checks the list names a folder for them, so they never reach the
# list of the suite that runs this test.
unset ORV_TEST_RETRY_DIR
probe="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
problems=0
expect() {
  if ! grep -qF -- "$1" "$work/out"; then
    echo "missing from the run's output: $1"
    problems=1
  fi
}

mkdir "$work/retried"
ORV_PROBE_DIR="$work" ORV_TEST_EACH_ALONE=1 ORV_TEST_TIMEOUT=2 ORV_TEST_RETRY_DIR="$work/retried" \
  "$probe" >"$work/out" 2>&1
status=$?
cat "$work/out"
echo "-- exit status $status"
[ "$status" -eq 1 ] || { echo "the run must fail"; problems=1; }
expect "[       OK ] RunnerProbe.Passes ("
expect "[       OK ] RunnerProbe.LeavesStateBehind ("
expect "[  FAILED  ] RunnerProbe.PassesOnlyAfterAnother ("
expect "nothing was left behind"
expect "[ RETRY    ] RunnerProbe.FailsOnceThenPasses: exit status 1, tried again"
expect "the first try fails"
expect "[  FAILED  ] RunnerProbe.Crashes ("
expect "ended by signal 6"
expect "[  SKIPPED ] RunnerProbe.Skips ("
expect "[  FAILED  ] RunnerProbe.Hangs ("
expect "stopped after 2 s"
expect ": 4 tests passed (1 of them skipped) and 3 failed"
if grep -q "OK \] RunnerProbe.FailsOnceThenPasses" "$work/out"; then
  grep -qF "RunnerProbe.FailsOnceThenPasses (" "$work/out" && grep -q "on its second try" "$work/out" \
    || { echo "the second try is not said"; problems=1; }
else
  echo "a test that passes on its second try must pass"
  problems=1
fi
# The test that passed on its second try is listed with its first try's
# output, and no other test is.
cat "$work"/retried/* >"$work/retry-list" 2>/dev/null
grep -q "^==== RunnerProbe.FailsOnceThenPasses (.*) passed on its second try" "$work/retry-list" \
  && grep -qF "the first try fails" "$work/retry-list" \
  || { echo "the test that passed on its second try is not listed with its first output:"; cat "$work/retry-list"; problems=1; }
[ "$(grep -c "^==== " "$work/retry-list")" -eq 1 ] || { echo "the retry list names other tests"; problems=1; }

# The failed tests are named again at the end of the output.
tail -n 3 "$work/out" | sort >"$work/last"
printf '%s\n' "[  FAILED  ] RunnerProbe.Crashes" "[  FAILED  ] RunnerProbe.Hangs" \
  "[  FAILED  ] RunnerProbe.PassesOnlyAfterAnother" | sort >"$work/named"
cmp -s "$work/last" "$work/named" || { echo "the failed tests are not named at the end"; problems=1; }

# Colour codes in the output decide nothing: the same run in colour ends the same.
rm -f "$work/tried"
GTEST_COLOR=yes ORV_PROBE_DIR="$work" ORV_TEST_EACH_ALONE=1 ORV_TEST_TIMEOUT=2 "$probe" >"$work/colour" 2>&1
colour_status=$?
grep -q $'\033\\[' "$work/colour" || { echo "the coloured run printed no colour"; problems=1; }
grep -qF ": 4 tests passed (1 of them skipped) and 3 failed" "$work/colour" && [ "$colour_status" -eq 1 ] \
  || { echo "in colour the run ends otherwise:"; tail -n 5 "$work/colour"; problems=1; }

# A filter picks the tests, as in a plain run: given as a flag or in the
# environment, with a negative part.
filtered() {
  local expected="$1"
  shift
  ORV_PROBE_DIR="$work" ORV_TEST_EACH_ALONE=1 ORV_TEST_TIMEOUT=2 "$@" >"$work/filtered" 2>&1
  grep -qF "$expected" "$work/filtered" || { echo "filter $*: not \"$expected\":"; tail -n 3 "$work/filtered"; problems=1; }
}
filtered ": 2 tests passed (1 of them skipped) and 0 failed" "$probe" --gtest_filter='RunnerProbe.Passes:*.Skips'
filtered ": 1 tests passed and 2 failed" "$probe" --gtest_filter='*Cr?shes:*Only*:RunnerProbe.Passes'
filtered ": 3 tests passed (1 of them skipped) and 1 failed" env GTEST_FILTER='-*Hangs:*Crashes:*FailsOnce*' "$probe"

# The names of the tests a run of shards ran, one line each time a test ran
# (what once_each reads): the runner's own result lines, which give seconds
# (a test's output, shown for a retry or a failure, gives milliseconds).
ran_in() {
  grep -oE "^\[ *(OK|FAILED|SKIPPED) *\] RunnerProbe\.[A-Za-z]+ \([0-9.]+ s\)" "$1" \
    | sed -E 's/.*(RunnerProbe\.[A-Za-z]+).*/\1/'
}
# True when the names ran (a file, a line each time a test ran) hold every
# test of the program exactly once.
once_each() {
  local twice
  twice="$(sort "$1" | uniq -d)"
  [ -z "$twice" ] || { echo "run more than once: $twice"; return 1; }
  sort "$1" | cmp -s - "$work/all" || { echo "not run:"; sort "$1" | diff "$work/all" -; return 1; }
}
"$probe" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' | sort >"$work/all"

# Two shards run every test once between them.
rm -f "$work/tried" "$work/ran"
for shard in 0 1; do
  ORV_PROBE_DIR="$work" ORV_TEST_EACH_ALONE=1 ORV_TEST_TIMEOUT=2 ORV_TEST_SHARD="$shard/2" "$probe" >"$work/shard$shard" 2>&1
  ran_in "$work/shard$shard" >>"$work/ran"
done
once_each "$work/ran" || { echo "the shards did not run every test once"; problems=1; }
# The check sees a test that two shards ran.
cat "$work/ran" <(head -n 1 "$work/ran") >"$work/ran-twice"
once_each "$work/ran-twice" >/dev/null && { echo "a test run in two shards was not noticed"; problems=1; }

# A shard that is not one is refused.
ORV_TEST_EACH_ALONE=1 ORV_TEST_SHARD=2/2 "$probe" >/dev/null 2>&1 && { echo "shard 2/2 was taken"; problems=1; }
exit "$problems"
