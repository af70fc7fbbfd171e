#!/bin/sh
# netns_run.sh CMD [ARG...]: runs CMD in a private network namespace whose only
# interface is its own loopback, so tests that need a fixed port on 127.0.0.1
# can run in parallel and nothing they start reaches another host. Needs root
# (or CAP_SYS_ADMIN).
[ $# -ge 1 ] || { echo "usage: netns_run.sh CMD [ARG...]" >&2; exit 2; }
exec unshare --net -- sh -c 'ip link set lo up || exit 125; exec "$@"' netns_run "$@"
