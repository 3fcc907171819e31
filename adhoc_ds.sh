source scripts/lib/private-sound.sh
nice -n 15 cmake --build build/test -j3 2>&1 | grep -E "error|warning|FAILED"
start_private_sound pipewire || exit 1
ctest --test-dir build/test -L sound 2>&1 | grep -E "tests passed|Failed"
stop_private_sound
