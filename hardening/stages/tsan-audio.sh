# The tsan-audio stage of scripts/hardening.sh (the audio output under the thread
# checker), sourced by it: the helpers, builds and settings it uses are defined there.

stage_tsan_audio() {
  configure "$out/tsan" g++ -DVELK_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g" || return 1
  build "$out/tsan" velk7130-audiothread sdlsnd_test music_test platform_test || return 1
  local result
  result=$("$out/tsan/velk7130-audiothread" --seconds 3) || { echo "$result"; return 1; }
  echo "$result"
  for suite in sdlsnd_test music_test platform_test; do "$out/tsan/tests/$suite" || return 1; done
  figures="${result#audio thread: }"
  figures="${figures%: PASS}"
}
