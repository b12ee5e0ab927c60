#!/usr/bin/env bash
# `pip install ./python` gives a module that finds the system's library: the package is built
# from a copy of python/ (pip builds in the tree it is given) and installed into a folder, and
# the module, which then has no _location.py, loads libmurmelnoise.so.1 through the loader's
# path (here LD_LIBRARY_PATH set to the built library's folder). Skipped (77) without pip or
# setuptools.
#   check_pip_install.sh SOURCE_DIR BUILD_DIR PYTHON
set -euo pipefail
source="$1" build="$2" python="$3"
{ "$python" -c "import setuptools" && "$python" -m pip --version; } >/dev/null 2>&1 ||
  { echo "no pip or setuptools: skipped"; exit 77; }
work="$(mktemp -d /tmp/mn_pip_XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r "$source/python" "$work/src"
rm -rf "$work/src/tests"
PIP_NO_INDEX=1 "$python" -m pip install -q --disable-pip-version-check --no-build-isolation \
  --no-deps --target "$work/site" "$work/src" >"$work/pip.txt" 2>&1 || { cat "$work/pip.txt"; exit 1; }
[ -f "$work/site/murmelnoise/py.typed" ] || { echo "py.typed not installed"; exit 1; }
[ ! -e "$work/site/murmelnoise/_location.py" ] || { echo "a build's _location.py was installed"; exit 1; }
cd "$work"
env -u MURMELNOISE_LIBRARY PYTHONPATH="$work/site" LD_LIBRARY_PATH="$build/lib" "$python" -c '
import murmelnoise, sys
assert murmelnoise.__file__.startswith(sys.argv[1]), murmelnoise.__file__
assert murmelnoise._location is None
assert murmelnoise.version_number() >= 10100
assert len(murmelnoise.Design.random(3).render(2, 48000, 16)) > 0
print("pip installed", murmelnoise.__file__, "over", murmelnoise._lib._name)
' "$work/site"
