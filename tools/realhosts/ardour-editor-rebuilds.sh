#!/usr/bin/env bash
# Closes and rebuilds a VST 2 plug-in's editor over and over in Debian's Ardour 7,
# on a private virtual display, and counts how many rebuilds Ardour survives.
#
#   tools/realhosts/ardour-editor-rebuilds.sh [PLUGIN.so] [-n N] [--play | --stopped]
#       [--xtrace FILE] [--screenshot FILE.png] [--log FILE] [--interval SECONDS] [--keep]
#
#   PLUGIN.so      the VST 2 plug-in (default: build/Vorlek_artefacts/Release/VST/Vorlek.so)
#   -n N           rebuilds (default 20)
#   --play         transport playing during the rebuilds (the default); --stopped: stopped
#   --xtrace FILE  run Ardour's X connections through xtrace, save the trace to FILE
#   --screenshot   picture of the plug-in window after the last rebuild
#                  (default out/ardour-editor-rebuilds.png)
#   --log          copy of Ardour's log (default out/ardour-editor-rebuilds.log)
#   --interval S   time the new editor stays open before the next rebuild (default 1)
#   --keep         keep the temporary folder (session, settings, logs)
#
# What it does, as a person would in the GUI:
#   - a fresh session (its own HOME, so the user's Ardour settings are left alone)
#     with one MIDI track whose instrument is the plug-in, Linux VST enabled and
#     the "None (Dummy)" audio engine;
#   - Ardour's GUI under Xvfb with openbox; the mixer strip's plug-in entry is
#     double-clicked to open the plug-in's own editor, START is clicked in it,
#     and with --play the transport is started;
#   - N times: Alt+double-click on the entry ("edit with generic controls"),
#     which destroys the plug-in's editor window, then a double-click, which
#     builds a new one. Ardour must still be running after each.
# It prints "Ardour survived K of N editor rebuilds", and when Ardour died, its
# exit status and the end of its log. The plug-in window after the last rebuild
# is saved as a PNG. With --xtrace, Ardour's X connections go through xtrace,
# the trace is saved and scanned for requests to windows already destroyed
# (x-requests-to-destroyed-windows.py, beside this script).
#
# Exit status: 0 when Ardour survived every rebuild, 1 when it died or stopped
# answering, 2 when the run could not be set up.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)

plugin="$repo/build/Vorlek_artefacts/Release/VST/Vorlek.so"
rebuilds=20
play=1
xtrace_file=""
screenshot="$repo/out/ardour-editor-rebuilds.png"
log_copy="$repo/out/ardour-editor-rebuilds.log"
interval=1
keep=0

usage()
{
    sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
    exit "${1:-0}"
}

while [[ $# -gt 0 ]]; do
    case "$1" in
        -n|--rebuilds) rebuilds=$2; shift 2 ;;
        --play) play=1; shift ;;
        --stopped) play=0; shift ;;
        --xtrace) xtrace_file=$2; shift 2 ;;
        --screenshot) screenshot=$2; shift 2 ;;
        --log) log_copy=$2; shift 2 ;;
        --interval) interval=$2; shift 2 ;;
        --keep) keep=1; shift ;;
        --plugin) plugin=$2; shift 2 ;;
        -h|--help) usage 0 ;;
        -*) echo "unknown option: $1" >&2; usage 2 ;;
        *) plugin=$1; shift ;;
    esac
done

[[ "$rebuilds" =~ ^[0-9]+$ && "$rebuilds" -ge 1 ]] || { echo "-n wants a positive count" >&2; exit 2; }
[[ -f "$plugin" ]] || { echo "no plug-in at $plugin (build it with scripts/build.sh, or give its path)" >&2; exit 2; }
plugin=$(cd "$(dirname "$plugin")" && pwd)/$(basename "$plugin")
abspath() { [[ "$1" == /* ]] && echo "$1" || echo "$PWD/$1"; }
screenshot=$(abspath "$screenshot")
log_copy=$(abspath "$log_copy")
[[ -z "$xtrace_file" ]] || xtrace_file=$(abspath "$xtrace_file")

say() { echo "ardour-rebuilds: $*"; }

# --- packages ---------------------------------------------------------------

need=(ardour:ardour7-new_empty_session openbox:openbox xdotool:xdotool x11-utils:xwininfo
      x11-utils:xprop imagemagick:import imagemagick:convert xvfb:Xvfb)
[[ -z "$xtrace_file" ]] || need+=(xtrace:xtrace python3:python3)
missing=()
for entry in "${need[@]}"; do
    command -v "${entry#*:}" >/dev/null 2>&1 || missing+=("${entry%%:*}")
done
if [[ ${#missing[@]} -gt 0 ]]; then
    mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo="sudo"
    say "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

ardour_lib=/usr/lib/ardour7
[[ -x "$ardour_lib/ardour-vst-scanner" ]] || { echo "Ardour 7's VST scanner is missing ($ardour_lib)" >&2; exit 2; }

# --- work area and clean-up -------------------------------------------------

work=$(mktemp -d "${TMPDIR:-/tmp}/ardour-rebuilds.XXXXXX")
xvfb_pid=""
wm_pid=""
ardour_group=""
fake_display=""

# shellcheck disable=SC2317  # run by the EXIT trap
cleanup()
{
    set +e
    if [[ -n "$ardour_group" ]] && kill -0 "$ardour_group" 2>/dev/null; then
        kill -TERM -- "-$ardour_group" 2>/dev/null
        for _ in $(seq 50); do kill -0 -- "-$ardour_group" 2>/dev/null || break; sleep 0.1; done
        kill -KILL -- "-$ardour_group" 2>/dev/null
    fi
    [[ -z "$wm_pid" ]] || kill "$wm_pid" 2>/dev/null
    [[ -z "$xvfb_pid" ]] || kill "$xvfb_pid" 2>/dev/null
    wait 2>/dev/null
    # xtrace leaves its listening socket behind.
    [[ -z "$fake_display" ]] || rm -f "/tmp/.X11-unix/X$fake_display"
    if [[ $keep -eq 1 ]]; then
        say "work folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# --- display and window manager ---------------------------------------------

exec 3>"$work/display-number"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -s 0 >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
    [[ -s "$work/display-number" ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 2; }
    sleep 0.1
done
[[ -s "$work/display-number" ]] || { echo "Xvfb did not start" >&2; exit 2; }
display=":$(tr -d '[:space:]' <"$work/display-number")"
export DISPLAY=$display
unset XAUTHORITY

# openbox with focus-on-click and moving by the title bar only: its default
# Alt+click bindings would take the Alt+double-click meant for Ardour.
cat >"$work/openbox.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <placement><policy>Smart</policy></placement>
  <desktops><number>1</number></desktops>
  <keyboard/>
  <mouse>
    <context name="Client">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
    </context>
    <context name="Titlebar">
      <mousebind button="Left" action="Press"><action name="Focus"/><action name="Raise"/></mousebind>
      <mousebind button="Left" action="Drag"><action name="Move"/></mousebind>
    </context>
  </mouse>
</openbox_config>
EOF
openbox --config-file "$work/openbox.xml" >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

# --- Ardour's settings, the plug-in and the session -------------------------

home="$work/home"
config="$home/.config/ardour7"
mkdir -p "$config" "$home/.cache" "$home/.local/share" "$work/plugins"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
cp "$plugin" "$work/plugins/"
plugin_copy="$work/plugins/$(basename "$plugin")"
# Ardour takes a scan result only when the cache file is strictly newer (in
# whole seconds) than the plug-in.
touch -d '1 minute ago' "$plugin_copy"

# Linux VST on, only our folder, the dummy engine started without asking.
cat >"$config/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="use-lxvst" value="1"/>
    <Option name="use-vst3" value="0"/>
    <Option name="plugin-path-lxvst" value="$work/plugins"/>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="discover-plugins-on-start" value="1"/>
    <Option name="check-announcements" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="1 in, 1 out, Silence" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
touch "$config/.a7"   # no first-run wizard

say "scanning $(basename "$plugin")"
LD_LIBRARY_PATH="$ardour_lib" "$ardour_lib/ardour-vst-scanner" -f "$plugin_copy" >"$work/scan.log" 2>&1 || true
cache=$(find "$home/.cache/ardour7/vst" -name '*.v2i' 2>/dev/null | head -n 1)
plugin_name=$(sed -n 's/.*<VST2Info [^>]*name="\([^"]*\)".*/\1/p' "${cache:-/dev/null}" | head -n 1)
has_editor=$(sed -n 's/.*<VST2Info [^>]*has_editor="\([^"]*\)".*/\1/p' "${cache:-/dev/null}" | head -n 1)
if [[ -z "$plugin_name" ]]; then
    echo "Ardour's scanner did not accept $plugin:" >&2
    cat "$work/scan.log" >&2
    exit 2
fi
[[ "$has_editor" == 1 ]] || { echo "$plugin_name has no editor of its own" >&2; exit 2; }

session_dir="$work/session"
session_name=rebuilds
track=Rebuilds
ardour7-new_empty_session -s 48000 "$session_dir" "$session_name" >"$work/new-session.log" 2>&1 \
    || { cat "$work/new-session.log" >&2; exit 2; }

# The track and its instrument, added by Ardour's own Lua session tool.
cat >"$work/add-track.lua" <<EOF
AudioEngine:set_backend ("None (Dummy)", "", "")
local s = load_session ([==[$session_dir]==], "$session_name")
assert (s, "cannot load the session")
local tracks = s:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
    ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), false, ARDOUR.PluginInfo (), nil, nil, 1,
    "$track", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
for t in tracks:iter () do
    local p = ARDOUR.LuaAPI.new_plugin (s, [==[$plugin_name]==], ARDOUR.PluginType.LXVST, "")
    assert (not p:isnil (), "Ardour does not know the plug-in")
    assert (t:add_processor_by_index (p, 0, nil, true) == 0, "cannot add the plug-in")
    print ("track-with-plugin-ready")
end
s:save_state ("", false, false, false, false, false)
close_session ()
EOF
ardour7-lua "$work/add-track.lua" >"$work/add-track.log" 2>&1 || true
grep -q track-with-plugin-ready "$work/add-track.log" \
    || { echo "could not add the track with $plugin_name:" >&2; tail -n 20 "$work/add-track.log" >&2; exit 2; }

# The main window at a known place and size, showing the mixer.
cat >"$session_dir/instant.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<instant>
  <Main x="0" y="0" w="1200" h="760" current-tab="mixer"/>
</instant>
EOF
cp "$session_dir/instant.xml" "$config/instant.xml"

# --- Ardour -----------------------------------------------------------------

ardour_log="$work/ardour.log"
ardour_rc="$work/ardour.rc"
# shellcheck disable=SC2016  # the inner shell expands them
launch=(sh -c 'ardour "$1" >"$2" 2>&1; echo $? >"$3"' sh "$session_dir/$session_name.ardour" "$ardour_log" "$ardour_rc")
if [[ -n "$xtrace_file" ]]; then
    for n in $(seq 150 250); do
        [[ -e "/tmp/.X$n-lock" || -e "/tmp/.X11-unix/X$n" ]] || { fake_display=$n; break; }
    done
    [[ -n "$fake_display" ]] || { echo "no free display number for xtrace" >&2; exit 2; }
    mkdir -p "$(dirname "$xtrace_file")"
    launch=(xtrace -n -d "$DISPLAY" -D ":$fake_display" -o "$xtrace_file" -- "${launch[@]}")
fi
setsid "${launch[@]}" </dev/null >"$work/launcher.log" 2>&1 &
ardour_group=$!

ardour_running() { [[ ! -e "$ardour_rc" ]] && kill -0 "$ardour_group" 2>/dev/null; }

shoot() { import -window root "$work/$1.png" 2>/dev/null || true; }

# A picture of a window, or of the part GEOMETRY (WxH+X+Y) of it, taken from
# the root window: "import -window ID" can wait forever for an event from
# Ardour's windows.
grab()
{
    local win=$1 out=$2 part=${3:-} x y w h
    read -r x y w h < <(xwininfo -id "$win" 2>/dev/null | awk '
        /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
        /^ +Width:/ { w = $NF } /^ +Height:/ { h = $NF } END { print x, y, w, h }')
    [[ -n "$h" ]] || return 1
    if [[ -n "$part" && "$part" =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]]; then
        w=${BASH_REMATCH[1]}; h=${BASH_REMATCH[2]}
        x=$((x + BASH_REMATCH[3])); y=$((y + BASH_REMATCH[4]))
    fi
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out" 2>/dev/null
}

fail_setup()
{
    shoot setup-failure
    say "$1"
    say "screen at that moment: $work/setup-failure.png (kept)"
    keep=1
    tail -n 20 "$ardour_log" 2>/dev/null | sed 's/^/    /'
    exit 2
}

window_by_name()
{
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true
}

wait_for_window()
{
    local name=$1 seconds=$2 w=""
    for _ in $(seq $((seconds * 10))); do
        w=$(window_by_name "$name")
        [[ -n "$w" ]] && { echo "$w"; return 0; }
        ardour_running || return 1
        sleep 0.1
    done
    return 1
}

say "starting Ardour on $DISPLAY${xtrace_file:+ through xtrace}"
main=$(wait_for_window "^$session_name - Ardour" 120) || fail_setup "Ardour's main window did not appear"
for dialog in "Audio/MIDI Setup" "Session Setup"; do
    [[ -z "$(window_by_name "^$dialog\$")" ]] || fail_setup "Ardour asks for \"$dialog\""
done
sleep 2

# Where the strip's plug-in entry and the transport's Play button are, in the
# main window (1200x760, mixer page, one strip).
entry_x=330
entry_y=186
play_x=156
play_y=44
editor_title="^$track: $plugin_name "

# The plug-in's own editor window inside Ardour's plug-in window: the deepest
# window there that another X connection made (Ardour's VST GUI thread makes the
# one around it). Prints nothing for the generic editor.
plugin_window()
{
    local top=$1 base line id indent depth best=0 win=""
    base=$(( top & ~0x1fffff ))
    while IFS= read -r line; do
        [[ "$line" =~ ^(\ +)(0x[0-9a-f]+)\  ]] || continue
        id=${BASH_REMATCH[2]}
        indent=${BASH_REMATCH[1]}
        depth=${#indent}
        if (( (id & ~0x1fffff) != base && depth > best )); then
            best=$depth
            win=$id
        fi
    done < <(xwininfo -tree -id "$top" 2>/dev/null)
    [[ -z "$win" ]] || echo "$win"
}

editor_top=""
editor_win=""

# Waits until the plug-in window shows its own editor (again), a new one.
wait_for_custom_editor()
{
    local old=$1 seconds=$2 top w
    for _ in $(seq $((seconds * 20))); do
        ardour_running || return 1
        top=$(window_by_name "$editor_title")
        if [[ -n "$top" ]]; then
            w=$(plugin_window "$top")
            if [[ -n "$w" && "$w" != "$old" ]]; then
                editor_top=$top
                editor_win=$w
                return 0
            fi
        fi
        sleep 0.05
    done
    return 1
}

# Waits until the plug-in's editor window no longer exists.
wait_for_editor_gone()
{
    local old=$1 seconds=$2
    for _ in $(seq $((seconds * 20))); do
        ardour_running || return 1
        xwininfo -id "$old" >/dev/null 2>&1 || return 0
        sleep 0.05
    done
    return 1
}

# Keeps the plug-in's window clear of the mixer strip.
place_editor()
{
    local top=$1 x y
    eval "$(xdotool getwindowgeometry --shell "$top" 2>/dev/null | grep -E '^(X|Y)=')"
    x=${X:-0}; y=${Y:-0}
    if (( x < 600 )); then
        xdotool windowmove "$top" 640 200 2>/dev/null || true
        sleep 0.3
    fi
}

# Ardour sees a double-click only when the click before it is older than the
# double-click time, hence the pause.
click_entry()
{
    sleep 0.6
    xdotool mousemove --window "$main" "$entry_x" "$entry_y" sleep 0.1 "$@" 2>/dev/null || true
}
open_custom() { click_entry click --repeat 2 --delay 80 1; }
open_generic() { click_entry keydown alt click --repeat 2 --delay 80 1 keyup alt; }

open_custom
wait_for_custom_editor "" 30 || fail_setup "double-clicking the strip's $plugin_name entry opened no plug-in editor"
place_editor "$editor_top"
say "editor open: Ardour's window $(printf '0x%x' "$editor_top"), the plug-in's $editor_win"

# START in the plug-in's editor.
sleep 1
xdotool mousemove --window "$editor_win" 80 16 sleep 0.1 click 1 2>/dev/null || true
sleep 1

clock() { grab "$main" "$work/$1.png" 160x24+496+33; }
if [[ $play -eq 1 ]]; then
    xdotool mousemove --window "$main" "$play_x" "$play_y" sleep 0.1 click 1 2>/dev/null || true
    sleep 1.5
    clock clock-a
    sleep 1
    clock clock-b
    if cmp -s "$work/clock-a.png" "$work/clock-b.png"; then
        fail_setup "the transport did not start (the clock stands still)"
    fi
    say "transport playing"
fi
mode_text=$([[ $play -eq 1 ]] && echo playing || echo stopped)

# --- the rebuilds -----------------------------------------------------------

say "rebuilding the editor $rebuilds times ($mode_text, one every ~${interval}s)"
survived=0
outcome=""
for i in $(seq "$rebuilds"); do
    old=$editor_win
    open_generic
    if ! wait_for_editor_gone "$old" 15; then
        ardour_running && outcome="stuck: the editor window $old was not closed (rebuild $i)"
        break
    fi
    open_custom
    if ! wait_for_custom_editor "$old" 20; then
        ardour_running && outcome="stuck: no new editor appeared (rebuild $i)"
        break
    fi
    sleep "$interval"
    ardour_running || break
    survived=$i
    (( i % 10 == 0 )) && say "  $i rebuilds so far"
    place_editor "$editor_top"
done

# A crash can lag the last rebuild a little.
if [[ $survived -eq $rebuilds ]]; then
    sleep 2
    ardour_running || survived=$((rebuilds - 1))
fi

picture=""
if ardour_running && [[ -n "$editor_top" ]]; then
    sleep 1
    mkdir -p "$(dirname "$screenshot")"
    if grab "$editor_top" "$screenshot"; then
        picture=$screenshot
        grab "$editor_win" "$work/editor-only.png" || true
        colours=$(convert "$work/editor-only.png" -format '%k' info: 2>/dev/null || echo 0)
        (( colours > 16 )) || say "warning: the plug-in's editor looks blank ($colours colours)"
    fi
fi

# --- report -----------------------------------------------------------------

mkdir -p "$(dirname "$log_copy")"
cp "$ardour_log" "$log_copy" 2>/dev/null || true

echo
echo "Ardour survived $survived of $rebuilds editor rebuilds ($mode_text, plug-in $(basename "$plugin"))"
status=0
if ! ardour_running; then
    for _ in $(seq 50); do [[ -e "$ardour_rc" ]] && break; sleep 0.1; done
    rc=$(cat "$ardour_rc" 2>/dev/null || echo "?")
    signal=""
    [[ "$rc" =~ ^[0-9]+$ ]] && (( rc > 128 )) && signal=" (signal $(kill -l $((rc - 128)) 2>/dev/null || echo $((rc - 128))))"
    echo "Ardour died during rebuild $((survived + 1)): exit status $rc$signal"
    echo "last lines of Ardour's log ($log_copy):"
    grep -v '^\s*$' "$ardour_log" | tail -n 15 | sed 's/^/    /'
    status=1
elif [[ -n "$outcome" ]]; then
    echo "Ardour is still running but $outcome"
    shoot stuck
    keep=1
    echo "screen: $work/stuck.png"
    status=1
fi
[[ -z "$picture" ]] || echo "plug-in window after the last rebuild: $picture"

if [[ -n "$xtrace_file" ]]; then
    # Let Ardour go first so that xtrace writes everything out.
    if ardour_running; then
        kill -TERM -- "-$ardour_group" 2>/dev/null || true
        for _ in $(seq 100); do kill -0 -- "-$ardour_group" 2>/dev/null || break; sleep 0.1; done
    fi
    echo "X trace: $xtrace_file"
    python3 "$here/x-requests-to-destroyed-windows.py" "$xtrace_file" | sed 's/^/    /' || true
fi
exit $status
