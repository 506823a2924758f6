#!/usr/bin/env bash
# Runs each fuzz target of the tree for a bounded time over a scratch copy of its
# seeds. Reproducers stay in <tree>/findings/<target>/; the exit status is non-zero
# when any target found a crash, a hang, a leak or an oversized allocation.
set -uo pipefail
tree=$1
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
seeds=$here/../fixtures/fuzz
status=0
for target in id3 mp4 playlist http_message asf vorbis_ape exif soap_response control_point cds_arguments \
    soap_request media_request ssdp gena_notify image_library mpeg4_headers pes_scanner cddb riff_parser flv_tags \
    mpeg_audio_header cd_toc dvd_pack dvd_ifo x_file subtitle_cues web_service input_map \
    skin_files; do
  corpus=$tree/corpus/$target
  findings=$tree/findings/$target
  rm -rf "$findings"
  mkdir -p "$corpus" "$findings"
  cp -n "$seeds/$target"/* "$corpus"/
  echo "== fuzz_$target for ${seconds}s"
  # id3lib is not instrumented; its own leaks are suppressed, never ours.
  LSAN_OPTIONS=suppressions=$here/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$tree/tests/fuzz/fuzz_$target" "$corpus" \
      -dict="$here/$target.dict" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -malloc_limit_mb=1025 -print_final_stats=1 -artifact_prefix="$findings/" 2>&1 |
    grep -v -E '^#[0-9]+\s+(NEW|REDUCE|pulse)'
  if [ "${PIPESTATUS[0]}" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzz_$target: findings in $findings:"
    ls "$findings"
    status=1
  fi
done
exit $status
