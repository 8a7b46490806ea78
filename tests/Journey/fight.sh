# The fight, the death and the respawn of scripts/play-journey, which sources this file and runs
# its steps last before saving (they use its helpers: fail, wait_log, key, click, turn, the
# pictures). The journey mod puts a straw settler ("Scarecrow") a few steps ahead of the player
# when the player first reloads, and sends a "Brute" at the player once the straw settler has
# fallen; Server.log names where each stands and where the player stood. The player draws the
# pistol ("Next Weapon" after the dig's pickaxe), reloads, aims at the straw settler's chest by
# the view's pitch and holds the attack until the server logs a hit; then the knife ("Next
# Weapon" again) stabs until the server logs the kill. The brute's blow kills the player: the
# respawn window shows with its countdown while the death music plays; once the countdown has
# run out, "Respawn" brings the player back.

# The respawn window's panel (GUI (740, 330) to (1100, 510), in window pixels) and its
# "Respawn" button (GUI).
fight_respawn_panel=(370 165 180 90)
fight_respawn=(860 418)
# A settler's eyes, chest and neck above its feet (world units). The knife reaches 3 units from
# the eye: it aims at the neck, nearer than the chest where the straw settler stands lower.
fight_eye_height=5.5
fight_chest_height=4
fight_neck_height=5

# The numbers of the mod's line "Script: Journey: a <type> stands at x y z, the player at x y z".
fight_places() {
  grep -F "Script: Journey: a $1 stands at " "$play/Server.log" | tail -n 1 |
    sed 's/.* stands at \([-0-9.e]*\) \([-0-9.e]*\) \([-0-9.e]*\), the player at \([-0-9.e]*\) \([-0-9.e]*\) \([-0-9.e]*\)$/\1 \2 \3 \4 \5 \6/'
}

# aim_at <type> [height]: the view turned straight down (the pitch stops there), then lifted
# until it looks at the thing the mod placed ahead of the player, that high above its feet (by
# default a settler's chest).
aim_at() {
  local places lift move
  places=$(fight_places "$1")
  lift=$(awk -v places="$places" -v eye="$fight_eye_height" -v chest="${2:-$fight_chest_height}" -v rate="$turn_rate" '
    BEGIN {
      if (split(places, p, " ") != 6) exit 1
      ahead = sqrt((p[1] - p[4]) ^ 2 + (p[2] - p[5]) ^ 2)
      below = atan2(p[6] + eye - p[3] - chest, ahead)
      printf "%d\n", (atan2(1, 0) - below) / rate
    }') || fail "the mod's line on the $1's place does not read: $places"
  for move in 1 2 3 4 5 6; do turn 0 150; done
  while [ "$lift" -gt 0 ]; do
    move=$((lift < 150 ? lift : 150))
    turn 0 "-$move"
    lift=$((lift - move))
  done
}

# attack <type> <log text> <seconds> <height> ...: aimed at the creature, that high above its
# feet, the attack held (a weapon attacks again and again while its button is down) until
# Server.log holds the text, for that long at most; a try for each height given, each aimed anew
# where the mod last saw the creature (each of the pistol's shots kicks the view up, and a blow
# may shift the creature; where it stands a little lower or higher than its place says, another
# height meets it).
attack() {
  local type=$1 text=$2 seconds=$3 height try=0 hit
  shift 3
  for height in "$@"; do
    try=$((try + 1))
    aim_at "$type" "$height"
    xdotool windowfocus --sync "$window" mousedown 1 || fail "xdotool could not press the mouse button"
    hit=0
    if logged_within "$play/Server.log" "$text" 1 "$seconds"; then hit=1; fi
    xdotool mouseup 1 || fail "xdotool could not release the mouse button"
    [ "$hit" = 0 ] || return 0
    # What the player saw, kept for a step that fails.
    capture "attack-$type-$try"
  done
  fail "no \"$text\" in Server.log after $try tries of $seconds s"
}

# press_through_frame <key>: the key held until the game has drawn a frame with it down (it has
# taken a mouse move back to the window's centre), then released the same way: a busy machine
# may draw no frame between a quick press and release, and the game reads keys each frame.
press_through_frame() {
  xdotool windowfocus --sync "$window" keydown "$1" || fail "xdotool could not hold $1"
  turn 1 0
  xdotool keyup "$1" || fail "xdotool could not release $1"
  turn -1 0
}

step_fight_pistol() {
  # The player faces where the crate was set down, away from the dug hole and the cubes.
  # The weapons carried are the pickaxe, the pistol and the knife, in that order; the dig took
  # the pickaxe. The first reload brings the straw settler.
  press_through_frame bracketright
  xdotool windowfocus --sync "$window" keydown r || fail "xdotool could not hold R"
  wait_log "$play/Server.log" "Script: Journey: a Scarecrow stands at " 1 "$server_wait"
  xdotool keyup r || fail "xdotool could not release R"
  # Tries of a few shots each; the game loads a new magazine itself once one is empty (a reload
  # by R right after shots may meet the server's word on the magazine before them, and the
  # server then refuses a shot). The 38 rounds left after the vendor's deal last them all.
  attack Scarecrow " hit a Scarecrow for " 5 "$fight_chest_height" 3 5 2
}

step_fight_knife() {
  press_through_frame bracketright
  local shot
  shot=$(count_lines "$play/Server.log" " hit a Scarecrow for ")
  # Short tries, so that a height whose blows miss gives way to the next soon; the blows that
  # land add up across them.
  attack Scarecrow " killed a Scarecrow" 12 "$fight_neck_height" "$fight_chest_height" 5.5 4.5 6 \
    "$fight_neck_height" 5.5 "$fight_chest_height"
  [ "$(count_lines "$play/Server.log" " hit a Scarecrow for ")" -gt "$shot" ] || fail "the knife never hit"
  wait_log "$play/Vostrel.log" " killed a Scarecrow" 1 "$window_wait"
}

step_death() {
  wait_log "$play/Server.log" "Script: Journey: a Brute stands at " 1 "$server_wait"
  wait_log "$play/Server.log" " was killed by a Brute" 1 "$server_wait"
  fight_sound_at_death=$(stat -c %s "$work/sound.wav")
  wait_log "$play/Vostrel.log" " was killed by a Brute" 1 "$window_wait"
  wait_log "$play/Vostrel.log" "Console: Now playing: Fading Light" 1 "$window_wait"
  # The countdown bar empties, then "Respawn" shows in its place; writing the reference, once
  # the panel has come to rest.
  # shellcheck disable=SC2046
  if [ "${VOSTREL_UPDATE_REFERENCES:-}" = 1 ]; then
    expect_picture respawn-window 32 0.002 $(all_but "${fight_respawn_panel[@]}")
  else
    expect_match respawn-window respawn-window 32 0.002 $(all_but "${fight_respawn_panel[@]}")
  fi
  # The wave device's file has grown since the death, and not with silence alone.
  [ -n "$(tail -c +"$((fight_sound_at_death + 1))" "$work/sound.wav" | tr -d '\000' | head -c 1)" ] ||
    fail "the wave device recorded only silence since the death"
}

step_respawn() {
  local music
  music=$(count_lines "$play/Vostrel.log" "Console: Now playing: Open Ground")
  click "${fight_respawn[@]}"
  # shellcheck disable=SC2046
  expect_change respawn-window 0.01 "the respawn window did not close" $(all_but "${fight_respawn_panel[@]}")
  # Alive again, the game's music takes over from the death music.
  wait_log "$play/Vostrel.log" "Console: Now playing: Open Ground" $((music + 1)) "$window_wait"
  # Down on the ground before the game is left: the save holds where the player stands.
  wait_landed
}
