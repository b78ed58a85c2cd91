#!/bin/sh
# The rig's fabric mode: the point-to-point setup with its two FCoE ends in
# fabric mode, each on its own link to a port of rigfabric (links.sh). The
# fabric's log, capture and zone database go to the results share.
here=$(cd "$(dirname "$0")" && pwd)
export RIG_LINKS=$here/links.sh RIG_FCOE_MODE=fabric
exec sh "$here/../guest/setup-p2p.sh"
