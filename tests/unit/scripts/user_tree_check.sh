#!/usr/bin/env bash
# The tree that the demo runs and an install copies from trusts no test key: configured by the
# demo's recipe (scripts/configure-user-tree) it carries an empty installer key, also when an older
# test run had configured it with one, while a key the user set stays.
#   user_tree_check.sh SOURCE_DIR TEST_BINARY_DIR SCRATCH_DIR
set -euo pipefail
source_dir=$1 test_tree=$2 scratch=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

key_in() {  # the installer key compiled into a tree's generated config header
  sed -n 's/^inline constexpr char INSTALLER_PUBLIC_KEY\[\] = "\(.*\)";$/\1/p' "$1/generated/lumor/config.hpp"
}

test_key=$(key_in "$test_tree")
[ -n "$test_key" ] || fail "the test tree $test_tree has no installer key: configure it with scripts/test"
[ "$(cd "$test_tree" && pwd -P)" != "$(cd "$source_dir" && pwd -P)/build" ] ||
  fail "the tests run in build/, the demo's tree"
pem=$(sed -n 's/^LUMOR_TEST_INSTALLER_KEY:FILEPATH=//p' "$test_tree/CMakeCache.txt")
[ -n "$pem" ] || fail "the test tree names no test installer key"

rm -rf "$scratch"
mkdir -p "$scratch"
recipe=("$source_dir/scripts/configure-user-tree")
# The tests themselves are not what is checked; leaving them out keeps each configure short.
quick=(-DLUMOR_TESTS=OFF)

# A fresh tree.
"${recipe[@]}" "$scratch/fresh" "${quick[@]}"
[ "$(key_in "$scratch/fresh")" = "" ] || fail "a fresh user tree carries key '$(key_in "$scratch/fresh")'"

# A tree an older test run configured with the test key, as build/ once was.
cmake -S "$source_dir" -B "$scratch/old" -G Ninja "${quick[@]}" \
  -DLUMOR_INSTALLER_PUBLIC_KEY="$test_key" -DLUMOR_TEST_INSTALLER_KEY="$pem" >/dev/null
[ "$(key_in "$scratch/old")" = "$test_key" ] || fail "could not lay out the old test configuration"
"${recipe[@]}" "$scratch/old"
[ "$(key_in "$scratch/old")" = "" ] || fail "the demo's recipe kept the test key in an old test tree"
grep -q '^LUMOR_TEST_INSTALLER_KEY:FILEPATH=$' "$scratch/old/CMakeCache.txt" ||
  fail "the demo's recipe kept the test signing key's path"

# A key the user set stays through the recipe, run after run.
user_key=$(head -c 32 /dev/urandom | base64 -w0)
"${recipe[@]}" "$scratch/user" "${quick[@]}" -DLUMOR_INSTALLER_PUBLIC_KEY="$user_key"
"${recipe[@]}" "$scratch/user"
[ "$(key_in "$scratch/user")" = "$user_key" ] || fail "the demo's recipe dropped the user's key"

rm -rf "$scratch"
echo "user tree: no test key in a fresh, an old test-configured or a user-keyed tree"
