#!/usr/bin/env bash
# scripts/render end to end at a tiny size with the stand-in material library: every sample
# material gives a sphere and a patch image, the contact sheet is written, nothing is left in
# temporary directories; an unreadable ORV file fails with the decoding library's text and
# leaves the earlier renders as they were.
set -euo pipefail
src=$1 build=$2 stub=$3 library=${4:-}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export ORV_RENDER_BUILD_DIR=$build ORV_RENDER_LIBRARY=$stub ORV_RENDER_SIZE=24 ORV_RENDER_SPP=2 \
       ORV_RENDER_THREADS=2 ORV_RENDER_OUT=$tmp/renders
fail() { echo "FAIL: $*" >&2; exit 1; }
# A build directory DIR of links to the build's programs, in which TOOL is a stand-in that adds its
# arguments, one a line, to LOG and runs the real one.
recording_build() {
  local dir=$1 tool=$2 log=$3
  mkdir -p "$dir/bin"
  for f in "$build"/bin/*; do ln -s "$f" "$dir/bin/"; done
  rm "$dir/bin/$tool"
  printf '#!/usr/bin/env bash\nprintf "%%s\\n" "$@" >> "%s"\nexec "%s" "$@"\n' "$log" "$build/bin/$tool" > "$dir/bin/$tool"
  chmod +x "$dir/bin/$tool"
}
# The 3ds Max module's images when this build has max-host and the module (they do not use the
# stand-in library).
if [ -x "$build/bin/max-host" ] && [ -f "$build/lib/vray_Vray6OrvMtl_3dsmax2024.so" ]; then
  export ORV_RENDER_MAX=1
else
  export ORV_RENDER_MAX=0
fi
per=$((2 + ORV_RENDER_MAX))

# The sample files, for the counts and as the user's files below.
"$build/bin/orv-make-samples" "$tmp/samples" > /dev/null
bash "$src/scripts/render" > "$tmp/log" 2>&1 || { cat "$tmp/log"; fail "render of the samples"; }
samples=$(ls "$tmp/samples"/*.orv | wc -l)
[ "$samples" -ge 1 ] || fail "no sample files"
[ "$(ls "$tmp/renders"/*.diffuse.png | wc -l)" -eq "$samples" ] || fail "one patch image per sample"
[ "$(ls "$tmp/renders"/*.png | wc -l)" -eq $((per * samples + 1)) ] || fail "sphere, patch, 3ds Max module and contact sheet"
[ "$ORV_RENDER_MAX" = 0 ] || [ "$(ls "$tmp/renders"/*.max.png | wc -l)" -eq "$samples" ] || fail "one 3ds Max module image per sample"
[ -s "$tmp/renders/contact-sheet.png" ] || fail "contact sheet"
ls "$tmp/renders"/*.exr > /dev/null 2>&1 && fail "EXR files kept without ORV_RENDER_EXR=1"
[ "$(grep -c 'shading points/s' "$tmp/log")" -eq $((per * samples)) ] || { cat "$tmp/log"; fail "one progress line per image"; }
grep -q "^make render: $samples materials, $((per * samples)) images" "$tmp/log" || { cat "$tmp/log"; fail "closing summary"; }
"$build/bin/orv-check-images" "$tmp/renders/car_paint.png" > /dev/null || fail "sphere image check"

before=$(cd "$tmp/renders" && ls -l --time-style=full-iso | md5sum)
printf 'not an Orv file at all\n' > "$tmp/bad.orv"
if ORV="$tmp/bad.orv" bash "$src/scripts/render" > "$tmp/log2" 2>&1; then fail "an unreadable file must fail"; fi
grep -q "error: $tmp/bad.orv: orvOpenFileW" "$tmp/log2" || { cat "$tmp/log2"; fail "the decoding library's error text"; }
after=$(cd "$tmp/renders" && ls -l --time-style=full-iso | md5sum)
[ "$before" = "$after" ] || fail "the failed run changed the renders"
ls -d "$tmp"/renders.tmp.* > /dev/null 2>&1 && fail "a temporary directory was left"

# A FIFO given as the file is refused at once with the decoding library's text (the FIFO lives in
# this test's directory; nobody ever writes to it).
mkfifo "$tmp/pipe.orv"
status=0
ORV="$tmp/pipe.orv" timeout -s KILL 60 bash "$src/scripts/render" > "$tmp/log6" 2>&1 || status=$?
[ "$status" = 1 ] || { cat "$tmp/log6"; fail "a FIFO as the Orv file must fail with status 1 at once (got $status)"; }
grep -q "not a regular file" "$tmp/log6" || { cat "$tmp/log6"; fail "the decoding library's text for a FIFO"; }
after=$(cd "$tmp/renders" && ls -l --time-style=full-iso | md5sum)
[ "$before" = "$after" ] || fail "the FIFO run changed the renders"

# A user's file renders every material of it under its own name.
cp "$tmp/samples/ward_fabric.orv" "$tmp/mine.orv"
(cd "$tmp" && ORV=mine.orv ORV_RENDER_OUT=$tmp/renders bash "$src/scripts/render" > "$tmp/log3" 2>&1) || { cat "$tmp/log3"; fail "ORV=relative path"; }
[ -s "$tmp/renders/mine.png" ] && [ -s "$tmp/renders/mine.diffuse.png" ] || fail "the user's file's images"
[ "$ORV_RENDER_MAX" = 0 ] || [ -s "$tmp/renders/mine.max.png" ] || fail "the user's file's 3ds Max module image"
# Without max-host on request: two images per material.
ORV_RENDER_MAX=0 ORV_RENDER_OUT=$tmp/nomax bash "$src/scripts/render" > "$tmp/log4" 2>&1 || { cat "$tmp/log4"; fail "ORV_RENDER_MAX=0"; }
ls "$tmp/nomax"/*.max.png > /dev/null 2>&1 && fail "ORV_RENDER_MAX=0 renders no 3ds Max module image"
# The contact sheet labels each patch for what it shows: a material without a diffuse colour
# texture (car paint, the volume) is labelled so, not "diffuse colour". The sheet's arguments
# are recorded by a stand-in of orv-contact-sheet in a build directory of links.
fake=$tmp/recording-build
recording_build "$fake" orv-contact-sheet "$tmp/sheet-args"
ORV_RENDER_BUILD_DIR=$fake ORV_RENDER_MAX=0 ORV_RENDER_OUT=$tmp/labels bash "$src/scripts/render" > "$tmp/log5" 2>&1 \
  || { cat "$tmp/log5"; fail "render with the recording contact sheet"; }
label_of() { grep -A1 -F "/$1.diffuse.png" "$tmp/sheet-args" | tail -n 1; }
[ "$(label_of car_paint)" = "no diffuse colour texture" ] || fail "car paint's patch: $(label_of car_paint)"
[ "$(label_of volumetric_spectral)" = "no diffuse colour texture" ] || fail "the volume's patch: $(label_of volumetric_spectral)"
[ "$(label_of ward_fabric)" = "diffuse colour" ] || fail "a textured patch: $(label_of ward_fabric)"
# Two runs in one tree at once (into one output directory): each writes the samples into a
# directory of its own, outside the build directory, and removes it. The sample tool's output
# directories are recorded by a stand-in of it in a build directory of links.
samples_build=$tmp/samples-build
recording_build "$samples_build" orv-make-samples "$tmp/sample-dirs"
ORV_RENDER_BUILD_DIR=$samples_build ORV_RENDER_MAX=0 ORV_RENDER_OUT=$tmp/both bash "$src/scripts/render" > "$tmp/log7" 2>&1 & first=$!
ORV_RENDER_BUILD_DIR=$samples_build ORV_RENDER_MAX=0 ORV_RENDER_OUT=$tmp/both bash "$src/scripts/render" > "$tmp/log8" 2>&1 & second=$!
wait "$first" || { cat "$tmp/log7"; fail "the first of two runs at once"; }
wait "$second" || { cat "$tmp/log8"; fail "the second of two runs at once"; }
[ "$(sort -u "$tmp/sample-dirs" | wc -l)" -eq 2 ] || { cat "$tmp/sample-dirs"; fail "each run writes its own samples"; }
while read -r dir; do
  case "$dir" in "$samples_build"/*) fail "samples written into the build directory: $dir" ;; esac
  [ ! -e "$dir" ] || fail "a run left its samples in $dir"
done < "$tmp/sample-dirs"
[ "$(ls "$tmp/both"/*.diffuse.png | wc -l)" -eq "$samples" ] || fail "the images of two runs at once"
# With the real material library: a file whose texture data has one byte flipped lists fine, but
# the library cannot load its material during the render. make render stops with status 1 and
# leaves the renders as they were, whether the 3ds Max module renders or not.
if [ -n "$library" ]; then
  cp "$tmp/samples/ward_fabric.orv" "$tmp/flipped.orv"
  # Texture data follows the 40-byte header (large textures from the next page on, after zeros):
  # the first byte that is not zero is one of the first texture's.
  at=$( (od -An -tu1 -v -j40 -w1 "$tmp/flipped.orv" || true) | awk '$1 != 0 {print NR - 1 + 40; exit}')
  byte=$(od -An -tu1 -j"$at" -N1 "$tmp/flipped.orv" | tr -d ' ')
  printf "\\$(printf %03o $((byte ^ 1)))" | dd of="$tmp/flipped.orv" bs=1 seek="$at" conv=notrunc status=none
  "$build/bin/orv-list-materials" "$tmp/flipped.orv" > /dev/null || fail "the flipped file must still list"
  before=$(cd "$tmp/renders" && ls -l --time-style=full-iso | md5sum)
  for max in 0 $ORV_RENDER_MAX; do
    status=0
    ORV="$tmp/flipped.orv" ORV_RENDER_LIBRARY=$library ORV_RENDER_MAX=$max bash "$src/scripts/render" \
      > "$tmp/log6" 2>&1 || status=$?
    [ "$status" = 1 ] || { cat "$tmp/log6"; fail "a material that does not load must fail with status 1 (ORV_RENDER_MAX=$max, got $status)"; }
    grep -q "Cannot load" "$tmp/log6" || { cat "$tmp/log6"; fail "the library's error text"; }
    after=$(cd "$tmp/renders" && ls -l --time-style=full-iso | md5sum)
    [ "$before" = "$after" ] || fail "the failed run changed the renders (ORV_RENDER_MAX=$max)"
  done
fi
echo "render script: ok"
