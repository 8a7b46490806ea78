# The multiplayer round of scripts/play-journey, which sources this file after its single-player
# steps and uses their helpers (fail, stop_process, click, key, type_text, the pictures). Below
# the journey folder it starts a local announce service as "make run-announce" does (its own
# folder, a free port of loopback, its public key read from announce.pub), a multiplayer Server
# staged as "make run" stages one and registered with that service (its key in Server.cfg), and
# two clients, each in a folder of its own staged with scripts/prepare-play and naming the
# service in Vostrel.cfg. Each player goes through the login tab ("Register Account", back,
# "Login"), activates the server's row and chooses the avatar; each then has the other in its
# game, a chat line one types shows on the other, and the round's logs hold no error or refusal.
# Two windows share the display, one over the other where they opened: every action and picture
# raises and focuses its player's window first.

mp=$work/multiplayer
mp_service_home=$mp/announce
mp_server_home=$mp/server
mp_names=(Ada Bo)
mp_homes=("$mp/ada" "$mp/bo")
mp_clients=()
mp_windows=()
mp_service=
mp_server=
mp_service_port=
mp_service_key=
mp_chat_line="Hello from the hills"

# The front end's places (GUI units).
mp_multi_player=(760 442)
mp_name_box=(1000 382)
mp_password_box=(1000 419)
mp_login=(760 468)
mp_register=(910 468)
mp_login_back=(760 505)
mp_list_back=(780 808)
mp_first_server=(420 162)

# The caret blinking in the login tab's name box, and the server list's users and ping columns,
# which differ from player to player and from run to run (window pixels).
mp_login_caret=445,180,30,24
mp_list_figures=645,60,105,30

multiplayer_cleanup() {
  local code=$1 pid log
  for pid in "${mp_clients[@]}"; do stop_process "$pid" Vostrel; done
  [ -z "$mp_server" ] || stop_process "$mp_server" Server
  [ -z "$mp_service" ] || stop_process "$mp_service" AnnounceService
  [ "$code" -ne 0 ] && [ -d "$mp" ] || return 0
  for log in "$mp_service_home/AnnounceService.log" "$mp_server_home/Server.log" "${mp_homes[0]}/Vostrel.log" \
    "${mp_homes[1]}/Vostrel.log"; do
    if [ -f "$log" ]; then
      echo "--- last lines of $log:" >&2
      tail -n 20 "$log" >&2
    fi
  done
}
trap 'code=$?; cleanup; multiplayer_cleanup $code' EXIT

# mp_wait_log <file> <extended pattern> <count> <seconds> <pid> <program>: until that many lines
# of the file match, while the program that writes it runs.
mp_wait_log() {
  local file=$1 pattern=$2 count=$3 seconds=$4 pid=$5 program=$6 deadline=$((SECONDS + $4)) found
  until found=$(grep -cE -- "$pattern" "$file" 2>/dev/null); [ "${found:-0}" -ge "$count" ]; do
    kill -0 "$pid" 2>/dev/null || fail "$program ended before $(basename "$file") showed \"$pattern\""
    [ "$SECONDS" -lt "$deadline" ] || fail "no \"$pattern\" in $file within $seconds s"
    sleep 0.2
  done
}

# mp_wait_client <player> <pattern> [count]: until the player's Vostrel.log holds the line.
mp_wait_client() {
  mp_wait_log "${mp_homes[$1]}/Vostrel.log" "$2" "${3:-1}" "$server_wait" "${mp_clients[$1]}" "${mp_names[$1]}'s Vostrel"
}

# mp_logged_within <player> <text> <count> <seconds>: true once that many lines of the player's
# Vostrel.log hold the text, false when they do not within the seconds.
mp_logged_within() {
  local deadline=$((SECONDS + $4))
  until [ "$(count_lines "${mp_homes[$1]}/Vostrel.log" "$2")" -ge "$3" ]; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# as_player <player>: the player's window takes the top of the screen and the keyboard, until the
# pointer over it finds it there (the raise takes effect a while after it is asked for, and a
# click goes to the window on top).
as_player() {
  local deadline=$((SECONDS + window_wait))
  window=${mp_windows[$1]}
  until xdotool windowraise "$window" windowfocus --sync "$window" mousemove --window "$window" $((width / 2)) \
    $((height / 2)) && [ "$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p')" = "$window" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "${mp_names[$1]}'s window did not come to the top within $window_wait s"
    sleep 0.2
  done
}

# set_keys <settings file> <key=value> ...: each key's line takes the value.
set_keys() {
  local file=$1 pair
  shift
  for pair in "$@"; do
    grep -q "^${pair%%=*}=" "$file" || fail "$(basename "$file") has no \"${pair%%=*}\" line"
    sed -i "s|^${pair%%=*}=.*|$pair|" "$file"
  done
}

step_mp_service() {
  rm -rf "$mp"
  mkdir -p "$mp_service_home"
  cp "$source/data/AnnounceService.cfg" "$mp_service_home/AnnounceService.cfg"
  set_keys "$mp_service_home/AnnounceService.cfg" "Port=0" "Binding Address=127.0.0.1"
  VOSTREL_HOME=$mp_service_home "$build/bin/AnnounceService" < /dev/null > "$mp_service_home/AnnounceService.out" 2>&1 &
  mp_service=$!
  local log=$mp_service_home/AnnounceService.log
  mp_wait_log "$log" "Announce service listening on port " 1 "$window_wait" "$mp_service" AnnounceService
  mp_service_port=$(sed -n 's/.*Announce service listening on port \([0-9]*\)$/\1/p' "$log" | head -n 1)
  mp_service_key=$(cat "$mp_service_home/data/announce/announce.pub")
  [[ "$mp_service_key" =~ ^[0-9A-F]{128}$ ]] || fail "announce.pub holds no key: $mp_service_key"
}

# The server's folder as "make run" stages it and each player's as "make play" does, staged at
# once (linking the content takes a while on a busy machine).
step_mp_stage() {
  local player pids=() outputs=() i
  mkdir -p "$mp_server_home/data/private"
  cp "$source/data/Server.cfg" "$mp_server_home/Server.cfg"
  set_keys "$mp_server_home/Server.cfg" "Port=0" "Server Binding Address=127.0.0.1" \
    "Announce Server Address=127.0.0.1" "Announce Server Port=$mp_service_port" "Announce Server Key=$mp_service_key"
  # The server's own small world, as its owner stages one: map settings and images of its own
  # beside the default world's region noise.
  mkdir -p "$mp_server_home/data/private/noise sources"
  cp "$source/tests/Journey/small-world/"* "$source/data/private/noise sources/RegionNoise.dds" \
    "$mp_server_home/data/private/noise sources/"
  "$source/scripts/stage-content" "$build" "$mp_server_home" > "$mp/stage-content.out" 2>&1 &
  pids+=($!)
  outputs+=("$mp/stage-content.out")
  for player in 0 1; do
    mkdir -p "${mp_homes[$player]}"
    cp "$source/data/Vostrel.cfg" "${mp_homes[$player]}/Vostrel.cfg"
    # No grass, as in the single-player game: it sways, and the pictures of the world never settle.
    set_keys "${mp_homes[$player]}/Vostrel.cfg" "Screen Width=$width" "Screen Height=$height" "FullScreen=False" \
      "Viewing Range Grass=0" "Announce Server Address=127.0.0.1" "Announce Server Port=$mp_service_port" \
      "Announce Server Key=$mp_service_key"
    printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "${mp_homes[$player]}/sound.wav" > \
      "${mp_homes[$player]}/alsoft.conf"
    "$source/scripts/prepare-play" "${mp_homes[$player]}" "$build" > "${mp_homes[$player]}.prepare-play.out" 2>&1 &
    pids+=($!)
    outputs+=("${mp_homes[$player]}.prepare-play.out")
  done
  for i in "${!pids[@]}"; do
    mp_wait_staged "${pids[$i]}" "${outputs[$i]}"
  done
}

# mp_wait_staged <pid> <output>: until the staging script ends, within server_wait; fails with its
# output when it fails.
mp_wait_staged() {
  local deadline=$((SECONDS + server_wait))
  while kill -0 "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || fail "$(basename "$2" .out) did not end within $server_wait s"
    sleep 0.2
  done
  wait "$1" || fail "$(cat "$2")"
}

# mp_server_start <n>: the server started, until the service has registered it for the n-th time.
mp_server_start() {
  VOSTREL_HOME=$mp_server_home "$build/bin/Server" < /dev/null >> "$mp_server_home/Server.out" 2>&1 &
  mp_server=$!
  mp_wait_log "$mp_service_home/AnnounceService.log" "Server registered: Vostrel Server " "$1" "$server_wait" \
    "$mp_service" AnnounceService
}

step_mp_server() {
  mp_server_start 1
}

# mp_start_client <player>: the player's client started and its window found.
mp_start_client() {
  local home=${mp_homes[$1]} deadline=$((SECONDS + window_wait)) found=
  VOSTREL_HOME=$home ALSOFT_CONF=$home/alsoft.conf ALSOFT_DRIVERS=wave "$build/bin/Vostrel" < /dev/null \
    > "$home/Vostrel.out" 2>&1 &
  mp_clients[$1]=$!
  until found=$(xdotool search --onlyvisible --pid "${mp_clients[$1]}" 2>/dev/null | head -n 1) && [ -n "$found" ]; do
    kill -0 "${mp_clients[$1]}" 2>/dev/null || fail "${mp_names[$1]}'s client ended before its window showed"
    [ "$SECONDS" -lt "$deadline" ] || fail "no window of ${mp_names[$1]}'s client within $window_wait s"
    sleep 0.2
  done
  mp_windows[$1]=$found
}

# The login tab, its name and password typed; the picture before typing is the same for both.
mp_login_tab() {
  as_player "$1"
  mp_wait_client "$1" "Status: Welcome to Vostrel$"
  click "${mp_multi_player[@]}"
  mp_wait_client "$1" "Status: Login to Vostrel$" "$2"
}

mp_type_credentials() {
  click "${mp_name_box[@]}"
  key ctrl+a BackSpace
  type_text "${mp_names[$1]}"
  click "${mp_password_box[@]}"
  type_text "journey-${mp_names[$1]}"
}

# The server list after an accepted login, its figures masked.
mp_server_list() {
  mp_wait_client "$1" "Status: Downloading server list$" "$2"
  mp_wait_client "$1" "Status: $" "$2"
  still_picture "mp-server-list-${mp_names[$1]}" "$mp_list_figures"
  compare "mp-server-list-${mp_names[$1]}" mp-server-list 24 0.002
}

# mp_join <player>: the login tab, "Register Account", back, "Login", the row activated, the
# avatar chosen.
mp_join() {
  mp_start_client "$1"
  mp_login_tab "$1" 1
  still_picture "mp-login-${mp_names[$1]}" "$mp_login_caret"
  compare "mp-login-${mp_names[$1]}" mp-login 24 0.002
  mp_type_credentials "$1"
  click "${mp_register[@]}"
  mp_wait_client "$1" "Status: Registering account$"
  mp_server_list "$1" 1
  click "${mp_list_back[@]}"
  mp_login_tab "$1" 2
  click "${mp_password_box[@]}"
  type_text "journey-${mp_names[$1]}"
  click "${mp_login[@]}"
  mp_server_list "$1" 2
  mp_join_server "$1"
  mp_wait_client "$1" "NAT punchthrough success"
  mp_wait_client "$1" "Avatar choice opened with 1 avatars"
  click "${select_avatar[@]}"
  mp_wait_client "$1" "In game with avatar 0"
  mp_wait_log "$mp_server_home/Server.log" "User has started game: ${mp_names[$1]}$" 1 "$server_wait" "$mp_server" Server
}

# mp_join_server <player>: the server's row double-clicked until the client connects to it: the
# game counts a double click's half second in its frames, and on a busy machine two clicks may come
# a frame too far apart and only choose the row.
mp_join_server() {
  local try
  for try in 1 2 3 4 5; do
    xdotool mousemove --window "$window" $((mp_first_server[0] / 2)) $((mp_first_server[1] / 2)) \
      windowfocus --sync "$window" click --repeat 2 --delay 80 1 || fail "xdotool could not double-click the server"
    ! mp_logged_within "$1" "Status: Connecting to server..." 1 20 || return 0
  done
  fail "${mp_names[$1]}'s double clicks on the server's row did not connect"
}

step_mp_first_player() {
  mp_join 0
}

step_mp_second_player() {
  mp_join 1
  # The first sees the second arrive; the second finds the first already there.
  mp_wait_client 0 "Console: .*${mp_names[1]} has joined the game$"
  mp_wait_client 1 "Console: .*${mp_names[0]} is playing$"
}

step_mp_chat() {
  as_player 0
  key grave
  type_text "$mp_chat_line"
  key Return
  mp_wait_log "$mp_server_home/Server.log" "Chat: ${mp_names[0]}: $mp_chat_line$" 1 "$server_wait" "$mp_server" Server
  mp_wait_client 1 "Console: ${mp_names[0]}: .*$mp_chat_line$"
}

# The meeting: the walker comes this near the other (units; an interaction reaches 20), in at most
# this many strides, each W held for the way left at the running speed (units a second) and at
# most for a long stride (units). The eye stands this high above the feet, and the walker aims
# this high above the other's feet.
mp_meeting=8
mp_most_strides=30
mp_running_speed=40
mp_long_stride=20
mp_eye_height=5.5
mp_aim_height=3

# mp_place <player>: mp_at = "x y z" of the player's feet, from its own "!pos".
mp_place() {
  local log=${mp_homes[$1]}/Vostrel.log asked
  as_player "$1"
  asked=$(count_lines "$log" "Console: X: ")
  key grave
  type_text "!pos"
  key Return
  mp_wait_client "$1" "Console: X: " $((asked + 1))
  mp_at=$(last_position "$log")
}

# mp_course <before> <after> <target>: for a player who went from <before> to <after> ("x y z"),
# prints the way left to the target on the ground and the turn to it from the way the player went
# (pixels of mouse motion to the right: the view turns anticlockwise seen from above).
mp_course() {
  awk -v before="$1" -v after="$2" -v target="$3" -v rate="$turn_rate" 'BEGIN {
    split(before, b, " "); split(after, a, " "); split(target, t, " ")
    hx = a[1] - b[1]; hy = a[2] - b[2]; dx = t[1] - a[1]; dy = t[2] - a[2]
    printf "%.2f %d\n", sqrt(dx * dx + dy * dy), atan2(hx * dy - hy * dx, hx * dx + hy * dy) / rate }'
}

# mp_stride <player> <way>: W held for the way at the running speed (a stride of input, not a wait).
mp_stride() {
  local seconds
  seconds=$(awk -v way="$2" -v most="$mp_long_stride" -v speed="$mp_running_speed" \
    'BEGIN { if (way > most) way = most; printf "%.2f\n", way / speed }')
  as_player "$1"
  xdotool keydown w || fail "xdotool could not hold W"
  sleep "$seconds"
  xdotool keyup w || fail "xdotool could not release W"
}

# mp_walk_to <walker> <other>: the walker finds the other from the "!pos" answers both give, learns
# which way it faces from a stride and where it ended, turns to the other and walks on, stride by
# stride, until it stands within mp_meeting of the other (the way left in mp_way), facing it.
mp_walk_to() {
  local walker=$1 other=$2 target from way=$mp_long_stride turn stride deadline=$((SECONDS + server_wait))
  mp_place "$other"
  target=$mp_at
  mp_place "$walker"
  from=$mp_at
  for stride in $(seq 1 "$mp_most_strides"); do
    [ "$SECONDS" -lt "$deadline" ] || break
    mp_stride "$walker" "$way"
    mp_place "$walker"
    # A stride the client did not take (the key came as the console closed) teaches nothing.
    ! near "$from" "$mp_at" 0.5 || continue
    read -r way turn <<< "$(mp_course "$from" "$mp_at" "$target")"
    from=$mp_at
    turn_across "$turn"
    if awk -v way="$way" -v most="$mp_meeting" 'BEGIN { exit !(way <= most) }'; then
      mp_way=$way
      return 0
    fi
    way=$(awk -v way="$way" -v most="$mp_meeting" 'BEGIN { print way - most / 2 }')
  done
  fail "${mp_names[$walker]} did not come within $mp_meeting units of ${mp_names[$other]} (at $from, the other at $target)"
}

# The interact menu's "Invite to trade" and the request window's "Yes" (GUI units). The aim at the
# other's body: from straight down, lifted to the other's middle, then tried over a fan of lifts
# (pixels up) at each of three headings (pixels to the right): the walker's way swerves a little
# from where it faces (it keeps some of its speed through a turn), and the ground between the two
# slopes.
mp_invite_trade=(900 452)
mp_request_yes=(921 519)
mp_aim_lifts=(-40 20 20 20 20)
mp_aim_headings=(0 -30 60)
# How long each aim gives the interact menu to show (s): the key's frame and the menu's first
# frame come seconds apart when two clients and the server share a busy machine.
mp_menu_wait=12
# The interact menu's buttons (the other player shows through the menu's glass above them) and the
# request window's panel (window pixels).
mp_interact_buttons=(405 200 115 38)
mp_request_panel=(405 200 175 75)

# mp_interact_tries <asked> <right>: the view turned that far, then from straight down lifted to
# the asked player's middle and through the fan, Ctrl+1 at each lift, until the interact menu on it
# shows; false when it never does.
mp_interact_tries() {
  local lift move
  turn_across "$2"
  for move in 1 2 3 4 5 6; do turn 0 150; done
  lift_across "$(awk -v rate="$turn_rate" -v way="$mp_way" -v eye="$mp_eye_height" -v aim="$mp_aim_height" \
    'BEGIN { printf "%d\n", -(1.5707963 - atan2(eye - aim, way)) / rate }')"
  for lift in "${mp_aim_lifts[@]}"; do
    lift_across "$lift"
    key ctrl+1
    # shellcheck disable=SC2046
    ! matches_within "$mp_menu_wait" mp-interact "mp-interact-${mp_names[$1]}" 48 0.002 $(all_but "${mp_interact_buttons[@]}") ||
      return 0
  done
  return 1
}

# mp_ask_to_trade <asker> <asked>: the asker, facing the other, opens the interact menu on it
# (Ctrl+1) and chooses "Invite to trade"; the asked answers "Yes" in its request window.
mp_ask_to_trade() {
  local right asked=$2
  as_player "$1"
  for right in "${mp_aim_headings[@]}" fail; do
    [ "$right" != fail ] ||
      fail "${mp_names[$1]}'s interact key did not open the menu on ${mp_names[$asked]}: $(cat "$work/mp-interact.txt")"
    ! mp_interact_tries "$asked" "$right" || break
  done
  click "${mp_invite_trade[@]}"
  mp_wait_client "$1" "Console: Trade request sent$"
  capture "mp-trade-waiting-${mp_names[$1]}"
  as_player "$asked"
  # shellcheck disable=SC2046
  expect_match "mp-trade-request-${mp_names[$asked]}" mp-trade-request 24 0.002 $(all_but "${mp_request_panel[@]}")
  click "${mp_request_yes[@]}"
  mp_trade_window_open "$1" "mp-trade-waiting-${mp_names[$1]}"
  mp_trade_window_open "$asked" "mp-trade-request-${mp_names[$asked]}"
}

# The trade window's status lines and lists, where it covers the world (window pixels).
mp_trade_lists=(150 44 640 246)

# mp_trade_window_open <player> <picture>: the player's trade window opened with both offers empty
# (its own log says so), then until it covers the world (or the request window) that the picture,
# taken before, shows where its lists lie: only then can a row of the window be chosen. Dark glass
# over a dark world changes few of those pixels (3 % in one run): once the state says the window is
# there, 2 % of them changed shows it drawn.
mp_trade_window_open() {
  mp_wait_trade_state "$1" 0 open 0 open
  as_player "$1"
  # shellcheck disable=SC2046
  expect_change "$2" 0.02 "${mp_names[$1]}'s trade window did not show" $(all_but "${mp_trade_lists[@]}")
}

# The trade window (GUI places): the rounds' row of the own inventory's list (after the folded
# weapons) and the quantity prompt's "OK", "Lock Trade" and "Accept Trade"; the prompt's panel
# (window pixels). Each player offers some of its rounds (the first 15, the
# second 10) and so ends with the other's: 48 - 15 + 10 and 48 - 10 + 15.
mp_rounds_row=(480 376)
mp_prompt_ok=(644 518)
mp_trade_lock=(700 812)
mp_trade_accept=(900 812)
mp_prompt_panel=(175 115 325 185)
mp_offers=(15 10)
mp_totals=(43 53)

# mp_offer <player>: the rounds' row double-clicked until the quantity prompt shows, the player's
# amount typed and "OK", until the player's own log gives its offer of one item: a change where the
# prompt shows can also be the world through the glass, and then the amount went nowhere.
mp_offer() {
  local try name=${mp_names[$1]}
  as_player "$1"
  for try in 1 2 3 4 5; do
    capture "mp-before-prompt-$name"
    double_click "${mp_rounds_row[@]}"
    # shellcheck disable=SC2046
    if "$picture_program" changed "$window" 20 "$work/mp-before-prompt-$name.png" 0.005 $(all_but "${mp_prompt_panel[@]}") \
      > "$work/mp-before-prompt-$name.changed.txt"; then
      type_text "${mp_offers[$1]}"
      click "${mp_prompt_ok[@]}"
      ! mp_logged_within "$1" "Trade state: own offer 1 items" 1 20 || return 0
    fi
  done
  fail "$name's offer did not reach its trade window: $(cat "$work/mp-before-prompt-$name.changed.txt")"
}

# mp_press <player> <x> <y> <line>: the button at the GUI place clicked until both consoles show
# the line, each click given a while (a click as the window is laid out anew finds no button).
mp_press() {
  local player=$1 x=$2 y=$3 line=$4 try
  for try in 1 2 3 4 5; do
    as_player "$player"
    click "$x" "$y"
    ! mp_logged_within "$player" "Console: $line" 1 20 || break
    [ "$try" -lt 5 ] || fail "\"$line\" did not show after ${mp_names[$player]}'s clicks"
  done
  mp_both_consoles "$line$"
}

# mp_wait_trade_state <player> <own items> <own status> <other's items> <other's status>: until
# the player's trade window has that state from the server.
mp_wait_trade_state() {
  mp_wait_client "$1" "Trade state: own offer $2 items $3, ${mp_names[1 - $1]}'s offer $4 items $5$"
}

# The trade window whole and the inventory window below its glass's top edge (window pixels). The
# world shows through their dark glass, from wherever the players stand: its pixels there differ
# from run to run by up to about 45 a channel, the windows' white text from them by more than 90,
# so the pictures are compared within 64 a channel; then no pixel differs in a window that shows
# what its reference shows, and the two players' windows (other names and counts) differ in 35
# pixels or more: 26 may differ. The quest tracker shows through above the other's offer.
mp_trade_window=(150 44 636 374)
mp_inventory_window=(150 25 636 393)
mp_glass_tolerance=64
mp_glass_share=0.00005

# mp_trade_picture <player>: the player's trade window, once its state holds both offers, matches
# its reference: the own inventory less the offered rounds, the own offer and the other's.
mp_trade_picture() {
  as_player "$1"
  # shellcheck disable=SC2046
  expect_match "mp-trade-offers-${mp_names[$1]}" "mp-trade-offers-${mp_names[$1]}" "$mp_glass_tolerance" \
    "$mp_glass_share" $(all_but "${mp_trade_window[@]}") "$quest_tracker"
}

# mp_inventory_picture <player>: the player's inventory window, once the other's rounds have
# come, matches its reference: the rounds counted as the trade left them.
mp_inventory_picture() {
  as_player "$1"
  open_window i "${mp_names[$1]}'s inventory window did not open"
  # shellcheck disable=SC2046
  expect_match "mp-traded-inventory-${mp_names[$1]}" "mp-traded-inventory-${mp_names[$1]}" "$mp_glass_tolerance" \
    "$mp_glass_share" $(all_but "${mp_inventory_window[@]}") "$quest_tracker"
  close_window i "${mp_names[$1]}'s inventory window did not close"
}

# mp_both_consoles <pattern>: until each player's console has shown the line.
mp_both_consoles() {
  mp_wait_client 0 "Console: $1"
  mp_wait_client 1 "Console: $1"
}

# The first player walks up to the second.
step_mp_meet() {
  mp_walk_to 0 1
}

# The trade: the first asks, the second answers "Yes"; each offers its row, locks and accepts; the
# server hands each the other's offer.
step_mp_trade() {
  local player
  mp_ask_to_trade 0 1
  for player in 0 1; do mp_offer "$player"; done
  for player in 0 1; do
    mp_wait_trade_state "$player" 1 open 1 open
    mp_trade_picture "$player"
  done
  for player in 0 1; do mp_press "$player" "${mp_trade_lock[@]}" "${mp_names[$player]} locked trade in"; done
  for player in 0 1; do mp_press "$player" "${mp_trade_accept[@]}" "${mp_names[$player]} accepted trade"; done
  mp_both_consoles "Trade successful!$"
  for player in 0 1; do
    mp_wait_client "$player" "Console: You have received: 9mm Rounds:Ball x ${mp_offers[1 - player]} \(Total: ${mp_totals[$player]}\)$"
    mp_inventory_picture "$player"
  done
}

# Both players leave through the pause menu ("Quit", OK), the server is stopped (it saves as it
# ends) and started again on that save, then stopped again: the save it writes holds each
# player's possessions as the trade left them.
step_mp_saved_trade() {
  local player saved save=$mp_server_home/data/private/Default\ Map.dat
  for player in 0 1; do
    as_player "$player"
    key F10
    capture "mp-quit-${mp_names[$player]}"
    click "${pause_quit[@]}"
    expect_change "mp-quit-${mp_names[$player]}" 0.013 "the quit question did not show" "${all_but_question[@]}"
    click "${dialog_ok[@]}"
    wait_exit "${mp_clients[$player]}" Vostrel "$server_wait"
    mp_wait_log "$mp_server_home/Server.log" "User Disconnected: ${mp_names[$player]}$" 1 "$server_wait" "$mp_server" Server
  done
  mp_clients=()
  stop_process "$mp_server" Server
  mp_server=
  mp_server_start 2
  saved=$(count_lines "$mp_server_home/Server.log" "World saved")
  stop_process "$mp_server" Server
  mp_server=
  [ "$(count_lines "$mp_server_home/Server.log" "World saved")" -gt "$saved" ] || fail "the restarted server saved no world"
  "$save_program" inventories "$save" > "$work/mp-saved-inventories.txt" ||
    fail "the server's save does not read: $(cat "$work/mp-saved-inventories.txt")"
  if [ "${VOSTREL_UPDATE_REFERENCES:-}" = 1 ]; then
    cp "$work/mp-saved-inventories.txt" "$references/mp-saved-inventories.txt"
  fi
  diff "$references/mp-saved-inventories.txt" "$work/mp-saved-inventories.txt" > "$work/mp-saved-inventories.diff" ||
    fail "the server's save holds other possessions than the trade left:"$'\n'"$(cat "$work/mp-saved-inventories.diff")"
}

# The round's logs hold none of the lines the single-player logs may not hold (check_logs).
step_mp_logs() {
  check_logs "$mp_service_home/AnnounceService.log" "$mp_server_home/Server.log" "${mp_homes[0]}/Vostrel.log" \
    "${mp_homes[1]}/Vostrel.log"
}
