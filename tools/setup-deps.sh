#!/usr/bin/env bash
# Installs with apt-get the Debian packages that a make target needs and that are missing:
#   tools/setup-deps.sh example   building hazbox (cmake, g++, zlib; GoogleTest when the tests are
#                                 configured) and the plots of make example (matplotlib)
#   tools/setup-deps.sh test      all of that, and what the tests use: gfortran, GNU parallel,
#                                 Slurm and munge, GDAL, xarray, SciPy, numpy and pytest,
#                                 chromium and its fonts, Node (the default)
#   tools/setup-deps.sh fuzz      building hazbox and the fuzz target: clang and libFuzzer
# It says what it installs and why, waits (up to SETUP_DEPS_WAIT seconds, 180 by default) while
# another apt-get holds the package lock, and shows apt-get's own error when it fails. Without
# apt-get or root it names what is missing. A package the example or the fuzz target needs
# that is not there is an error (exit status 1). One that only a test needs lets that test
# skip, except under CI (CI=true): a skipped test on a fresh machine tests nothing there.
#
# HAZBOX_TESTS_CONFIGURED=0 leaves GoogleTest out of the example (a build with
# -DBUILD_TESTING=OFF). APT_GET names the apt-get to run (a stand-in for the tests of this
# script, which then need not be root), SETUP_DEPS_MISSING packages to take as missing, and
# SETUP_DEPS_POLL the seconds between two tries while the lock is held (5).
set -u
target=${1:-test}
apt=${APT_GET:-apt-get}
wait_max=${SETUP_DEPS_WAIT:-180}
poll=${SETUP_DEPS_POLL:-5}

say() { echo "setup-deps: $*" >&2; }

# Whether the package is there, by what it brings.
present() {
  case " ${SETUP_DEPS_MISSING:-} " in *" $1 "*) return 1 ;; esac
  case $1 in
    g++) command -v g++ ;;
    libgtest-dev) test -f /usr/include/gtest/gtest.h ;;
    zlib1g-dev) test -f /usr/include/zlib.h ;;
    fonts-dejavu-core) test -f /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf ;;
    python3-matplotlib) /usr/bin/python3 -c 'import matplotlib' ;;
    gdal-bin) command -v gdallocationinfo ;;
    python3-gdal) /usr/bin/python3 -c 'from osgeo import gdal' ;;
    python3-xarray) /usr/bin/python3 -c 'import xarray' ;;
    python3-scipy) /usr/bin/python3 -c 'import scipy.io' ;;
    python3-numpy) /usr/bin/python3 -c 'import numpy' ;;
    python3-pytest) /usr/bin/python3 -c 'import pytest' ;;
    nodejs) command -v node ;;
    slurm-wlm) command -v sbatch ;;
    munge) command -v munged ;;
    clang) command -v clang++ ;;
    libclang-rt-dev) compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' ;;
    *) command -v "$1" ;;
  esac > /dev/null 2>&1
}

# The groups of the target: "required|why|packages"; a required group fails the script when
# it cannot be installed.
groups=()
case $target in
  example | test | fuzz) ;;
  *)
    say "unknown target '$target': example, test or fuzz"
    exit 2
    ;;
esac
groups+=("yes|building hazbox needs|cmake g++ zlib1g-dev")
if [ "$target" = test ] || { [ "$target" = example ] && [ "${HAZBOX_TESTS_CONFIGURED:-1}" != 0 ]; }; then
  groups+=("yes|configuring the tests needs|libgtest-dev")
fi
case $target in
  example) groups+=("yes|the plots of make example need|python3-matplotlib") ;;
  test)
    groups+=("no|the plots of make example and the test of tools/hazplot.py need|python3-matplotlib")
    groups+=("no|the work-file round trip against a Fortran program needs|gfortran")
    groups+=("no|the large-region tests need|parallel slurm-wlm munge")
    groups+=("no|the tests of the netCDF export and of python/hazbox_io need|gdal-bin python3-gdal python3-numpy python3-scipy python3-xarray python3-pytest")
    groups+=("no|the tests of report.html in a browser need|chromium fonts-dejavu-core")
    groups+=("no|the test of report.html's script under Node's test runner needs|nodejs")
    ;;
  fuzz) groups+=("yes|make fuzz needs|clang libclang-rt-dev") ;;
esac

need=()
need_required=()
for g in "${groups[@]}"; do
  IFS='|' read -r required why packages <<< "$g"
  missing=()
  for p in $packages; do present "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && continue
  say "$why ${missing[*]}"
  need+=("${missing[@]}")
  [ "$required" = yes ] && need_required+=("${missing[@]}")
done
[ ${#need[@]} -eq 0 ] && exit 0

# What is left missing: an error for what the target itself needs, and under CI for all.
give_up() {
  if [ ${#need_required[@]} -gt 0 ]; then
    say "cannot go on without ${need_required[*]}"
    exit 1
  fi
  if [ "${CI:-}" = true ]; then
    say "CI=true: the tests that need ${need[*]} would skip; failing instead"
    exit 1
  fi
  say "the tests that need ${need[*]} will skip"
  exit 0
}

if ! command -v "$apt" > /dev/null 2>&1 || { [ -z "${APT_GET:-}" ] && [ "$(id -u)" -ne 0 ]; }; then
  say "install them as root with: apt-get install ${need[*]}"
  give_up
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
# One apt-get command, tried again while another apt-get holds the package lock.
apt_run() {
  local waited=0
  for (( ; ; )); do
    DEBIAN_FRONTEND=noninteractive "$apt" "$@" > "$log" 2>&1 && return 0
    grep -qE 'Could not get lock|Unable to acquire the dpkg frontend lock|Unable to lock' "$log" ||
      return 1
    if [ "$waited" -ge "$wait_max" ]; then
      say "the package lock is still held after ${waited} s"
      return 1
    fi
    [ "$waited" -eq 0 ] &&
      say "another apt-get holds the package lock ($(grep -m1 -oE 'held by process [0-9]+[^.]*' "$log" || echo 'it says')); waiting up to ${wait_max} s"
    sleep "$poll"
    waited=$((waited + poll))
  done
}

say "installing ${need[*]}"
if ! apt_run install -y --no-install-recommends "${need[@]}"; then
  # A fresh machine may not have the package lists yet.
  if ! apt_run update || ! apt_run install -y --no-install-recommends "${need[@]}"; then
    say "apt-get failed:"
    sed 's/^/  /' "$log" >&2
    give_up
  fi
fi
say "installed ${need[*]}"
exit 0
