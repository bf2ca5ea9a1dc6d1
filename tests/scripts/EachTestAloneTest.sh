#!/usr/bin/env bash
# The way CI runs a test program (ORV_TEST_EACH_ALONE): every test in a
# process of its own, so a test that passes only after another fails; a
# failed test tried once more; a crash and a hang failing the run, each
# named; every test of the program in exactly one shard.
#   EachTestAloneTest.sh <the runner probe program>
set -uo pipefail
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

ORV_PROBE_DIR="$work" ORV_TEST_EACH_ALONE=1 ORV_TEST_TIMEOUT=2 "$probe" >"$work/out" 2>&1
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
# The failed tests are named again at the end of the output.
tail -n 3 "$work/out" | sort >"$work/last"
printf '%s\n' "[  FAILED  ] RunnerProbe.Crashes" "[  FAILED  ] RunnerProbe.Hangs" \
  "[  FAILED  ] RunnerProbe.PassesOnlyAfterAnother" | sort >"$work/named"
cmp -s "$work/last" "$work/named" || { echo "the failed tests are not named at the end"; problems=1; }

# Two shards run every test once between them.
rm -f "$work/tried" "$work/ran"
for shard in 0 1; do
  ORV_PROBE_DIR="$work" ORV_TEST_EACH_ALONE=1 ORV_TEST_TIMEOUT=2 ORV_TEST_SHARD="$shard/2" "$probe" >"$work/shard" 2>&1
  grep -oE "^\[ *(OK|FAILED|SKIPPED) *\] RunnerProbe\.[A-Za-z]+ \(" "$work/shard" \
    | sed -E 's/.*(RunnerProbe\.[A-Za-z]+).*/\1/' | sort -u >>"$work/ran"
done
sort -o "$work/ran" "$work/ran"
"$probe" --gtest_list_tests | awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }' | sort >"$work/all"
cmp -s "$work/ran" "$work/all" || { echo "the shards did not run every test once:"; diff "$work/all" "$work/ran"; problems=1; }

# A shard that is not one is refused.
ORV_TEST_EACH_ALONE=1 ORV_TEST_SHARD=2/2 "$probe" >/dev/null 2>&1 && { echo "shard 2/2 was taken"; problems=1; }
exit "$problems"
