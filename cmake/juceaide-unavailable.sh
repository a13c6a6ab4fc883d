#!/bin/sh
echo "juceaide is not available in this build (the Debian package's binary does not run on Debian 12)." >&2
echo "Called as: juceaide $*" >&2
exit 1
