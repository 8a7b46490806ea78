# The multiplayer round of scripts/play-journey, which sources this file after its single-player
# steps and uses their helpers (fail, stop_process, click, key, type_text, the pictures). Below
# the journey folder it starts a local announce service as "make run-announce" does (its own
# folder, a free port of loopback, its public key read from announce.pub), a multiplayer Server
# staged as "make run" stages one and registered with that service (its key in Server.cfg), and
# two clients, each in a folder of its own staged with scripts/prepare-play and naming the
# service in Vostrel.cfg. Each player goes through the login tab ("Register Account", back,
# "Login"), activates the server's row and chooses the avatar; each then has the other in its
# game, a chat line one types shows on the other, and the round's logs hold no error or refusal.
# Two windows share the display: every action and picture raises and focuses its player's window
# first.

mp=$work/multiplayer
mp_service_home=$mp/announce
mp_server_home=$mp/server
mp_names=(Ada Bo)
mp_homes=("$mp/ada" "$mp/bo")
# Where each player's window sits on the screen (they overlap where the screen is too small).
mp_places=("0 0" "320 484")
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

# as_player <player>: the player's window takes the top of the screen and the keyboard.
as_player() {
  window=${mp_windows[$1]}
  xdotool windowraise "$window" windowfocus --sync "$window" || fail "xdotool could not raise ${mp_names[$1]}'s window"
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
  ln -s "$source/data/private/noise sources" "$mp_server_home/data/private/noise sources"
  "$source/scripts/stage-content" "$build" "$mp_server_home" > "$mp/stage-content.out" 2>&1 &
  pids+=($!)
  outputs+=("$mp/stage-content.out")
  for player in 0 1; do
    mkdir -p "${mp_homes[$player]}"
    cp "$source/data/Vostrel.cfg" "${mp_homes[$player]}/Vostrel.cfg"
    set_keys "${mp_homes[$player]}/Vostrel.cfg" "Screen Width=$width" "Screen Height=$height" "FullScreen=False" \
      "Announce Server Address=127.0.0.1" "Announce Server Port=$mp_service_port" \
      "Announce Server Key=$mp_service_key"
    printf '[general]\ndrivers=wave\n[wave]\nfile=%s\n' "${mp_homes[$player]}/sound.wav" > \
      "${mp_homes[$player]}/alsoft.conf"
    "$source/scripts/prepare-play" "${mp_homes[$player]}" "$build" > "${mp_homes[$player]}.prepare-play.out" 2>&1 &
    pids+=($!)
    outputs+=("${mp_homes[$player]}.prepare-play.out")
  done
  for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || fail "$(cat "${outputs[$i]}")"
  done
}

step_mp_server() {
  VOSTREL_HOME=$mp_server_home "$build/bin/Server" < /dev/null > "$mp_server_home/Server.out" 2>&1 &
  mp_server=$!
  mp_wait_log "$mp_service_home/AnnounceService.log" "Server registered: Vostrel Server " 1 "$server_wait" \
    "$mp_service" AnnounceService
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
  xdotool windowmove --sync "$found" ${mp_places[$1]} || fail "xdotool could not move ${mp_names[$1]}'s window"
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
  xdotool mousemove --window "$window" $((mp_first_server[0] / 2)) $((mp_first_server[1] / 2)) \
    windowfocus --sync "$window" click --repeat 2 --delay 80 1 || fail "xdotool could not double-click the server"
  mp_wait_client "$1" "NAT punchthrough success"
  mp_wait_client "$1" "Avatar choice opened with 1 avatars"
  click "${select_avatar[@]}"
  mp_wait_client "$1" "In game with avatar 0"
  mp_wait_log "$mp_server_home/Server.log" "User has started game: ${mp_names[$1]}$" 1 "$server_wait" "$mp_server" Server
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

# The round's logs hold none of the lines the single-player logs may not hold (check_logs).
step_mp_logs() {
  check_logs "$mp_service_home/AnnounceService.log" "$mp_server_home/Server.log" "${mp_homes[0]}/Vostrel.log" \
    "${mp_homes[1]}/Vostrel.log"
}
