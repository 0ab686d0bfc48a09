# The cache outside the checkout that the scripts and the tests' support share, sourced by each:
# the Windows libraries, Wine's template prefix, the Debian roots and the packages fetched into
# them. NUVDEMO_CACHE names it; else it is the user's cache folder's (XDG_CACHE_HOME, ~/.cache).
nuvdemo_cache=${NUVDEMO_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/nuvdemo}
