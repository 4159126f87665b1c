#!/usr/bin/env bash
# Builds qhservice, lays out the demo program folder when there is none yet and
# runs the server in the foreground on it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
# Only what runs is built here (no tests), in a folder of its own.
scripts/build.sh build-run -DQH_BUILD_TESTS=OFF
demo=${QH_DEMO_DIR:-$PWD/demo}
fresh=0
[ -e "$demo/settings/system.db.txt" ] || fresh=1
# Installing over an existing folder keeps its settings, users and content.
cmake --install build-run --prefix "$demo" > /dev/null
if [ "$fresh" = 1 ]; then
  scripts/make-demo.sh "$demo"
fi
echo "Demo program folder: $demo"
exec "$demo/qhservice" -a
