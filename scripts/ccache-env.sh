# Sourced by the build scripts. ccache caches a compile that uses a precompiled header only with
# this sloppiness (the header's own defines and __DATE__/__TIME__ are not rehashed). With the
# clone as base folder the paths it hashes are relative, and without the working folder in the
# hash of a -g compile two clones share their hits (the debug information then names the
# clone that compiled a file first). Settings already in the environment win.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
[[ -v CCACHE_HASHDIR ]] || export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
