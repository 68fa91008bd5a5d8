#!/bin/sh
# Lays out a unit root as `make run` gives it to the unit: the demo
# recording, the writable card in slot 0 with a lake chart, the chart card in
# slot 1 with two harbours, a 3D terrain dataset and the pilot book, and the
# card hosts and device nodes that put both cards in their slots. The process
# tests call it too, so that what they start from is what a person meets.
#
# Usage: run_root.sh BUILD_DIR ROOT   (BUILD_DIR holds tools/vondrel-*)
# Run from anywhere; the source folder is found from this script's place.
set -eu
BUILD=$1
ROOT=$2
SRC=$(cd "$(dirname "$0")/.." && pwd)
TOOLS=$BUILD/tools
CHARTS=$ROOT/cards/charts/ORVANE/CHARTS

# The run fixture card: a harbour where the simulation starts ("SNLT",
# "SNLN" of a metric unit) and one at the simulation's own fall-back start,
# each with a port and a tide station (Mercator metres) in the port-services
# file vondrel-chartgen writes beside it (HARBOUR.BP2, HARBOUR2.BP2); the
# tide stations of both carry harmonic and standard-port items.
RUN_HARBOUR="--at 50.680929,-1.052964 --site 1,-118420,6533984 --site 5,-115720,6532384 --site 5,-117100,6531200 --services $SRC/tools/run_services.txt"
RUN_HARBOUR2="--at 34.325,-83.958333 --site 1,-9347767,4050394 --site 5,-9345067,4048794 --site 5,-9346447,4047610 --services $SRC/tools/run_services.txt"
# A 3D terrain dataset on the card: a hill with its photo, its middle 1 km
# north-east of the simulation's start.
RUN_HILL="--hill -116220,6533084"

mkdir -p "$ROOT/usr/vondrel"
"$TOOLS/vondrel-demorec" "$ROOT/usr/vondrel/SONARSIM" >/dev/null

# The cards: slot 0 a writable card, slot 1 the chart card. Each is a
# folder under cards/, in its slot by the kernel's card entry and the device
# node linked to it; the unit mounts them at mnt/mmc0 and mnt/mmc1. What an
# earlier run left in the mount point itself goes to slot 0.
mkdir -p "$ROOT/cards/slot0" "$CHARTS" "$ROOT/dev"
if [ -d "$ROOT/mnt/mmc0" ] && [ ! -L "$ROOT/mnt/mmc0" ]; then
  rm -rf "$ROOT/mnt/mmc0/ORVANE"
  cp -a "$ROOT/mnt/mmc0/." "$ROOT/cards/slot0/" && rm -rf "$ROOT/mnt/mmc0"
fi

# A lake chart around the simulation's start on the writable card, when the
# card holds none.
[ -e "$ROOT/cards/slot0/Dorrim/setup.bin" ] ||
  "$TOOLS/vondrel-lakecard" "$SRC/tools/run_lake.txt" "$ROOT/cards/slot0" >/dev/null
# shellcheck disable=SC2086
"$TOOLS/vondrel-chartgen" --harbour --points --aerial --aerial-jp2 --panoramic --pilot-book /1.pbp $RUN_HARBOUR \
  "$CHARTS/HARBOUR.NV2" >/dev/null
# shellcheck disable=SC2086
"$TOOLS/vondrel-chartgen" --harbour --points $RUN_HARBOUR2 "$CHARTS/HARBOUR2.NV2" >/dev/null
# shellcheck disable=SC2086
[ -e "$CHARTS/HILL.DDS" ] || "$TOOLS/vondrel-chartgen" $RUN_HILL "$CHARTS/HILL.DDS" >/dev/null

# The chart card's pilot book: a home page and three numbered pages; the
# harbour's port names the first.
mkdir -p "$ROOT/cards/charts/orvane/charts/pb"
cp "$SRC"/pilot_book/run/*.pbp "$ROOT/cards/charts/orvane/charts/pb/"
mkdir -p "$ROOT/sys/class/mmc_host/mmc0/mmc0:0001/block/mmcblk0" \
  "$ROOT/sys/class/mmc_host/mmc2/mmc2:0001/block/mmcblk2"
ln -sfn "$ROOT/cards/slot0" "$ROOT/dev/mmcblk0p1"
ln -sfn "$ROOT/cards/charts" "$ROOT/dev/mmcblk2p1"
