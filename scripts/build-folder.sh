# shellcheck shell=bash
# The build folder of the scripts that work in one (demo.sh, measure.sh). Sourced, after `here`
# is set to the repository root:
#
#   build_dir   the folder given as the script's first argument, else QRV_BUILD_DIR, else
#               <repo>/build; configured as a Release build (Ninja) if it is not configured yet
#   jobs        parallel build jobs: QRV_JOBS, else the number of cores
#
#   source "$here/scripts/build-folder.sh" "$@"

build_dir="${1:-${QRV_BUILD_DIR:-$here/build}}"
# shellcheck disable=SC2034 # read by the script that sources this
jobs="${QRV_JOBS:-$(nproc)}"

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
