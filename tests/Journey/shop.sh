# The vendor, the furnace and the crate of scripts/play-journey, which sources this file and runs
# its steps after the errand is taken (they use its helpers, holds_within among them, and aim_at of
# fight.sh). Taking the errand, the settler hands the sand and the coal of a batch of glass; the
# journey mod then brings its vendor of crates a few steps straight ahead when the player next
# presses the first interact key (Ctrl+1), and a furnace when the player next presses the second
# (Ctrl+2). Server.log names where each thing stands, and what the player carries of what they trade
# in whenever that changes. At the vendor's barter window the player buys the crate and sells ten
# rounds, which pay for it; at the furnace the sand is smelted into glass with the coal; the crate,
# set down from the inventory's Objects page, ends the errand. The player turns a quarter to the
# right for the vendor and a half to the left for the furnace (the dug hole and the cubes lie
# ahead, and a thing brought there would stand in the hole), then a quarter further left for the
# crate, the hole and the cubes behind it.

# The barter window (GUI places): the vendor's crate (its only goods), the player's rounds (after
# the folded materials and weapons and the crate bought, in brackets) and "Confirm".
shop_crate_goods=(1000 188)
shop_rounds=(480 260)
shop_confirm=(594 800)
# The furnace's window (GUI places): the glass recipe's row under its expanded "Building"
# recipes and the recipe's "Assign", the coal's row of the fuels carried and the fuel's
# "Assign", "Start" and "Take Output" (where the progress bar shows while the furnace runs).
shop_glass_row=(420 168)
shop_recipe_assign=(360 480)
shop_coal_row=(420 612)
shop_fuel_assign=(360 745)
shop_start=(360 795)
shop_take_output=(600 795)
# The inventory window's Objects page and its crate's row (GUI places).
shop_objects_page=(716 114)
shop_crate_row=(370 154)
# The barter and furnace windows' panel (window pixels), with the quest tracker's lines over it.
shop_panel=(150 50 635 366)
# How high above their feet the player looks at the vendor's chest and the furnace (world units).
shop_vendor_height=1
shop_furnace_height=1.5
# How long one use of a thing may take to show in the logs (seconds).
shop_use_wait=30

# carried <name>: how much of it the player carries, as the mod's last line names it ("Money",
# "Sand", "Coal", "Glass", "rounds", "objects").
carried() {
  sed -n 's/.*Script: journey: the player carries //p' "$play/Server.log" | tail -n 1 |
    tr ',' '\n' | awk -v name="$1" '$1 == name { print $2 }'
}

# carries <name> <compare> <amount>: the mod's last line names that much of it (-eq, -lt, -gt).
carries() {
  awk -v now="$(carried "$1")" -v op="$2" -v amount="$3" 'BEGIN {
    if (now == "") exit 1
    if (op == "-eq") exit !(now + 0 == amount + 0)
    if (op == "-lt") exit !(now + 0 < amount + 0)
    if (op == "-gt") exit !(now + 0 > amount + 0)
    exit 1 }'
}

# vendor_offers <n>: the mod last named the vendor offering that many kinds of goods.
vendor_offers() {
  [ "$(sed -n 's/.*Script: journey: the vendor offers \([0-9]*\) goods$/\1/p' "$play/Server.log" | tail -n 1)" = "$1" ]
}

# clicks_until <what> <x> <y> [<x> <y> ...] -- <test ...>: clicks at the GUI places in turn until
# the test holds, each round given a while to show: a click that comes while a list is laid out
# anew finds no row.
clicks_until() {
  local what=$1 places=() try place
  shift
  while [ "$1" != -- ]; do places+=("$1"); shift; done
  shift
  for try in 1 2 3 4 5; do
    for ((place = 0; place < ${#places[@]}; place += 2)); do click "${places[place]}" "${places[place + 1]}"; done
    ! holds_within 20 "$what" "$@" || return 0
  done
  fail "$what did not happen"
}

# double_click <x> <y>: two clicks at the GUI place within the half second of a double click (the
# game reads each press as it comes).
double_click() {
  xdotool mousemove --window "$window" $(($1 / 2)) $(($2 / 2)) windowfocus --sync "$window" \
    mousedown 1 sleep 0.1 mouseup 1 sleep 0.05 mousedown 1 sleep 0.1 mouseup 1 ||
    fail "xdotool could not double-click at $1,$2"
}

# double_click_until <what> <x> <y> <key> -- <test ...>: a double click at the GUI place with the
# key held (Ctrl moves ten of a stack; "none" for no key) until the test holds, each given a while
# to show. The game counts the half second of a double click in its frames: on a busy machine two
# clicks may come a frame too far apart and only select the row, which a later double click
# moves.
double_click_until() {
  local what=$1 x=$2 y=$3 held=$4 try
  shift 5
  for try in 1 2 3 4 5; do
    [ "$held" = none ] || xdotool windowfocus --sync "$window" keydown "$held" || fail "xdotool could not hold $held"
    double_click "$x" "$y"
    [ "$held" = none ] || xdotool keyup "$held" || fail "xdotool could not release $held"
    ! holds_within 20 "$what" "$@" || return 0
  done
  fail "$what did not move"
}

# quarter_turns <n>: the view turned that many quarters of a turn to the right (less than 0:
# to the left): 210 pixels of mouse motion each.
quarter_turns() {
  turn_across $((210 * $1))
}

# use_thing <what> <height> <window> <log> <line> [x,y,w,h ...]: the view on the thing the mod put
# there, that high above its feet; the first interact key (Ctrl+1) uses it until <log> holds one
# <line> more than before the key (the game's own word that the thing was used), then the window
# outside the masks matches the reference <window> (its picture $work/<window>.png). The view is
# aimed anew before each of three tries: a frame may not yet have turned with the last mouse
# move, and on a busy machine the key's way to the server and back may outlast a try.
use_thing() {
  local what=$1 height=$2 name=$3 log=$4 line=$5 try used
  shift 5
  for try in 1 2 3; do
    # Each try a unit higher: the thing may stand sunk into sloping ground.
    aim_at "$what" "$(awk -v height="$height" -v try="$try" 'BEGIN { print height + try - 1 }')"
    capture "$name-aimed-$try"
    used=$(count_lines "$log" "$line")
    key ctrl+1
    if logged_within "$log" "$line" $((used + 1)) "$shop_use_wait"; then
      expect_match "$name" "$name" 40 0.01 "$@"
      return 0
    fi
  done
  fail "the $what's window did not open: no new \"$line\" in $(basename "$log") after $try tries of $shop_use_wait s"
}

# bring_thing <key> <what>: the key brings the mod's thing straight ahead. The server places it by
# the heading the client last sent: a round trip of the player's own "!pos" first gives the turn
# just made the time to reach it.
bring_thing() {
  player_place
  key "$1"
  wait_log "$play/Server.log" "Script: Journey: a $2 stands at " 1 "$window_wait"
}

step_vendor() {
  wait_log "$play/Server.log" "Script: journey: handed 2 Sand and 3 Coal for the furnace" 1 "$window_wait"
  quarter_turns 1
  bring_thing ctrl+1 "Journey Vendor"
  # shellcheck disable=SC2046
  use_thing "Journey Vendor" "$shop_vendor_height" barter-open "$play/Server.log" \
    "Script: journey: the vendor opens its stock" $(all_but "${shop_panel[@]}") "$quest_tracker"
  local rounds objects
  rounds=$(carried rounds)
  objects=$(carried objects)
  double_click_until "the vendor's crate" "${shop_crate_goods[@]}" none -- vendor_offers 0
  double_click_until "ten rounds" "${shop_rounds[@]}" ctrl -- carries rounds -eq $((rounds - 10))
  # shellcheck disable=SC2046
  expect_match barter-deal barter-deal 40 0.01 $(all_but "${shop_panel[@]}") "$quest_tracker"
  clicks_until "the deal settling (the crate carried)" "${shop_confirm[@]}" -- carries objects -eq $((objects + 1))
  carries Money -gt 0 || fail "the rounds sold paid nothing"
}

# The furnace: its window's glass recipe assigned (the furnace takes the sand of one batch), the
# coal assigned as its fuel, "Start"; once the glass is made, "Take Output" brings it to the
# player.
step_furnace() {
  quarter_turns -2
  bring_thing ctrl+2 Furnace
  # shellcheck disable=SC2046
  use_thing Furnace "$shop_furnace_height" furnace-window "$play/Vostrel.log" "Object window shown: Furnace" \
    $(all_but "${shop_panel[@]}") "$quest_tracker"
  local sand coal deadline=$((SECONDS + server_wait))
  sand=$(carried Sand)
  coal=$(carried Coal)
  clicks_until "the furnace taking the sand" "${shop_glass_row[@]}" "${shop_recipe_assign[@]}" -- \
    carries Sand -lt "$sand"
  clicks_until "the furnace taking the coal" "${shop_coal_row[@]}" "${shop_fuel_assign[@]}" -- \
    carries Coal -lt "$coal"
  click "${shop_start[@]}"
  # "Take Output" shows where the progress bar was once the glass is made.
  until carries Glass -eq 1; do
    client_alive || fail "the client ended while the furnace ran"
    [ "$SECONDS" -lt "$deadline" ] || fail "the glass did not reach the player within $server_wait s"
    click "${shop_take_output[@]}"
    sleep 1
  done
  close_window Escape "the furnace's window did not close"
}

# The crate: turned with the dug hole and the cubes behind the player (a thing set down on cubes
# settles anew, by a hair, each time the world loads) and down to the ground a few steps ahead,
# the inventory's Objects page, a double click on the crate's row; the crate's ghost follows the
# view to the ground and the middle button sets it down there (pressed again until the server
# takes the crate: the ghost finds its place in the frames after the window has closed, and a
# press before then does nothing). The errand is done: the quest window shows it so.
step_place_crate() {
  quarter_turns -1
  look_at_ground
  open_window i "the inventory window did not open"
  local objects try
  objects=$(carried objects)
  # The page's list is laid out in the frames after it shows: a click before then finds no row.
  # The tab and then the crate's row (a double click takes it as Return does) are clicked again
  # until the window gives way to the crate's ghost.
  for try in 1 2 3 4 5; do
    capture objects-tab
    click "${shop_objects_page[@]}"
    "$picture_program" changed "$window" 10 "$work/objects-tab.png" 0.01 > "$work/objects-tab.changed.txt" || true
    capture objects-page
    double_click "${shop_crate_row[@]}"
    ! "$picture_program" changed "$window" 10 "$work/objects-page.png" 0.2 > "$work/objects-page.changed.txt" || break
    [ "$try" -lt 5 ] || fail "the inventory window did not give way to the crate's ghost"
  done
  for try in 1 2 3 4 5 6; do
    button 2
    ! logged_within "$play/Server.log" "dropped building: Crate" 1 10 || break
    capture "crate-ghost-$try"
  done
  holds_within "$window_wait" "the crate leaving the inventory" carries objects -lt "$objects" ||
    fail "the crate did not leave the inventory"
  wait_log "$play/Vostrel.log" "Console: Completed Objective: Set a crate down (Objects)." 1 "$window_wait"
  wait_log "$play/Vostrel.log" "Console: Quest Complete: A Place for the Blocks" 1 "$window_wait"
  errand_picture errand-done errand-done
  # The dug material may be the sand or the coal: the amount carried is read again.
  step_record_materials
}
