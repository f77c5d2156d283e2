#!/usr/bin/env bash
# Installs with apt-get the Debian packages that make example and make test use and that are
# missing: gfortran (work-file round trip), python3-matplotlib (plots), parallel and
# slurm-wlm with munge (large regions), clang with its libFuzzer runtime (make fuzz).
# Without apt-get or root it only says what is missing.
set -u
need=()
command -v gfortran > /dev/null 2>&1 || need+=(gfortran)
/usr/bin/python3 -c 'import matplotlib' > /dev/null 2>&1 || need+=(python3-matplotlib)
command -v parallel > /dev/null 2>&1 || need+=(parallel)
command -v sbatch > /dev/null 2>&1 || need+=(slurm-wlm)
command -v munged > /dev/null 2>&1 || need+=(munge)
command -v clang++ > /dev/null 2>&1 || need+=(clang)
compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a' > /dev/null ||
  need+=(libclang-rt-dev)
[ ${#need[@]} -eq 0 ] && exit 0
if ! command -v apt-get > /dev/null 2>&1 || [ "$(id -u)" -ne 0 ]; then
  echo "missing Debian packages (install them with apt-get): ${need[*]}" >&2
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends "${need[@]}" > /dev/null 2>&1 ||
  { apt-get update > /dev/null 2>&1 &&
    apt-get install -y --no-install-recommends "${need[@]}" > /dev/null 2>&1; } ||
  echo "could not install: ${need[*]}; the tests that need them will skip" >&2
exit 0
