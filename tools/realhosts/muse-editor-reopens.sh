#!/usr/bin/env bash
# Opens and closes the plug-in's own editor in MusE, over and over, and says
# whether MusE stayed alive and the editor showed each time.
#
#   tools/realhosts/muse-editor-reopens.sh [PLUGIN.so] [N] [--play | --stopped]
#       [--hold SECONDS] [--close wm | menu] [--screenshot FILE.png] [--keep]
#
#   PLUGIN.so     the VST 2 plug-in (default: build/Vorlek_artefacts/Release/VST/Vorlek.so)
#   N             open/close cycles (default 10)
#   --play        MusE's transport rolls during the cycles, looping four bars of
#                 quarter notes, accented on each bar's first beat, into the
#                 plug-in (the default)
#   --stopped     the transport stays stopped, no notes
#   --hold S      seconds each editor stays open once painted (default 1)
#   --close wm    close the editor with the window manager's close (Alt+F4), as
#                 with the title bar's close button (the default)
#   --close menu  close it by unticking "Show Native Synth GUI" again
#   --screenshot  where the picture of the last opened editor goes
#                 (default: out/muse-editor.png in the repository)
#   --keep        keep the scratch folder (MusE's log, the project, pictures)
#
# Everything runs in a scratch folder with its own HOME: a JACK server with
# the dummy driver, a virtual display (Xvfb) with openbox, and MusE 4.1 with a
# project written here: one synth track with the plug-in, one MIDI track
# playing into it. Each cycle right-clicks the synth track's Port cell, picks
# "Show Native Synth GUI", waits for the editor's window and for it to be
# painted (a screenshot of more than 16 colours), keeps it open, closes it
# and waits until MusE has destroyed the window. A cycle fails when MusE
# exits (a crash), when a window does not appear, paint or go away within the
# time limit (MusE hung, or the editor failed). With --play the run also
# fails when the transport is no longer rolling at the end.
#
# Prints one line per cycle: the times from the menu choice to the editor's
# window and to its first painted picture, from the close to the window's
# end, and how long MusE's GUI thread stayed out of its event loop (MusE's
# windows frozen) while opening and while closing. Then how many cycles MusE
# survived out of N, with a summary of the close times. Exit status 0 when
# all N cycles passed, 1 when one failed, 2 when the set-up failed.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

plugin="$repo/build/Vorlek_artefacts/Release/VST/Vorlek.so"
cycles=10
play=1
hold=1
close_with=wm
screenshot="$repo/out/muse-editor.png"
keep=0

usage()
{
    sed -n '5,20s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
    exit "$1"
}

while [[ $# -gt 0 ]]; do
    case "$1" in
        --play) play=1 ;;
        --stopped) play=0 ;;
        --hold) hold="$2"; shift ;;
        --close) close_with="$2"; shift ;;
        --screenshot) screenshot="$2"; shift ;;
        --keep) keep=1 ;;
        -h|--help) usage 0 ;;
        [0-9]*) cycles="$1" ;;
        *) plugin="$1" ;;
    esac
    shift
done

[[ "$cycles" =~ ^[1-9][0-9]*$ ]] || { echo "N must be a positive whole number" >&2; exit 2; }
[[ "$close_with" == wm || "$close_with" == menu ]] || usage 2
[[ -f "$plugin" ]] || { echo "no plug-in at $plugin (build it, or give its path)" >&2; exit 2; }
plugin=$(cd "$(dirname "$plugin")" && pwd)/$(basename "$plugin")
mkdir -p "$(dirname "$screenshot")"
screenshot=$(cd "$(dirname "$screenshot")" && pwd)/$(basename "$screenshot")

# ---------------------------------------------------------------- packages

packages=(muse jackd2 openbox xdotool x11-utils imagemagick xvfb xauth)
missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [[ ${#missing[@]} -gt 0 ]]; then
    sudo=""
    [[ $(id -u) -ne 0 ]] && sudo="sudo"
    echo "installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# ---------------------------------------------------------------- helpers

now() { echo "${EPOCHREALTIME/./}"; }                  # microseconds
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b - a) / 1e6 }'; }

# Waits up to $1 seconds for the command in the remaining arguments to succeed.
wait_for()
{
    local limit=$1; shift
    local end=$(($(now) + limit * 1000000))
    until "$@"; do
        [[ $(now) -lt $end ]] || return 1
        sleep 0.02
    done
}

work=$(mktemp -d -t muse-editor.XXXXXX)
pids=()

cleanup()
{
    local i
    trap '' INT TERM
    # MusE first, then the window manager, JACK and the display, newest first.
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        local pid=${pids[i]}
        kill -0 "$pid" 2>/dev/null || continue
        kill -TERM "$pid" 2>/dev/null || true
        if ! wait_for 10 eval "! kill -0 $pid 2>/dev/null"; then
            echo "$(ps -o comm= -p "$pid") did not end on SIGTERM: killed" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
        wait "$pid" 2>/dev/null || true
    done
    # A JACK client that ends without closing leaves its semaphores behind.
    if [[ -n "${JACK_DEFAULT_SERVER:-}" ]]; then
        rm -f /dev/shm/jack_sem.*_"${JACK_DEFAULT_SERVER}"_* /dev/shm/jack_"${JACK_DEFAULT_SERVER}"_*
    fi
    if [[ $keep -eq 1 ]]; then
        echo "scratch folder kept: $work"
    else
        rm -rf "$work"
    fi
}
trap cleanup EXIT
trap 'exit 2' INT TERM

fail_setup()
{
    echo "set-up failed: $*" >&2
    for f in "$work"/*.log; do
        [[ -s "$f" ]] && { echo "--- $(basename "$f"), last lines:" >&2; tail -n 15 "$f" >&2; }
    done
    exit 2
}

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
export XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/MusE/MusE" "$work/plugins" "$work/project"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# Only this plug-in in MusE's plug-in folder, under the name whose label
# ("Vorlek") the project below refers to.
cp "$plugin" "$work/plugins/Vorlek.so"
export LXVST_PATH="$work/plugins" VST_PATH="$work/plugins"

# ---------------------------------------------------------------- display

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
wait_for 10 grep -q . "$work/display" || fail_setup "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wait_for 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
    || fail_setup "openbox did not start"

# ---------------------------------------------------------------- JACK

export JACK_DEFAULT_SERVER="vorlek-muse-$$"
export JACK_NO_AUDIO_RESERVATION=1
jackd -n "$JACK_DEFAULT_SERVER" -r -d dummy -r 48000 -p 512 >"$work/jackd.log" 2>&1 &
pids+=($!)
jack_wait -s "$JACK_DEFAULT_SERVER" -w -t 10 >/dev/null 2>&1 || fail_setup "jackd did not start"

# jack_showtime prints the transport's state until it is stopped, and does
# not always end on SIGTERM.
transport_state()
{
    timeout -k 1 1 jack_showtime 2>/dev/null | sed -n 's/.*state: \([A-Za-z]*\).*/\1/p' | tail -n 1
}

# ---------------------------------------------------------------- MusE

cat >"$XDG_CONFIG_HOME/MusE/MusE/MusE-seq.cfg" <<EOF
<?xml version="1.0"?>
<muse version="3.3">
  <configuration>
    <pluginLadspaPathList></pluginLadspaPathList>
    <pluginDssiPathList></pluginDssiPathList>
    <pluginVstsPathList>$work/plugins</pluginVstsPathList>
    <pluginLinuxVstsPathList>$work/plugins</pluginLinuxVstsPathList>
    <pluginLv2PathList></pluginLv2PathList>
    <didYouKnow>0</didYouKnow>
    <showSplashScreen>0</showSplashScreen>
    <warnIfBadTiming>0</warnIfBadTiming>
    <warnOnFileVersions>0</warnOnFileVersions>
    <warnInitPending>0</warnInitPending>
    <midiTracksVisible>1</midiTracksVisible>
    <outputTracksVisible>1</outputTracksVisible>
    <synthTracksVisible>1</synthTracksVisible>
    <geometryMain x="0" y="0" w="1440" h="900"></geometryMain>
    </configuration>
  </muse>
EOF

# Four bars of quarter notes (middle C), looped when the transport rolls:
# soft, with a loud one at the start of every bar, so that the editor both
# flashes its timing lights and now and then its sensitivity sliders.
notes=""
for ((t = 0; t < 16 * 384; t += 384)); do
    velocity=$((t % 1536 == 0 ? 127 : 48))
    notes+="        <event tick=\"$t\" len=\"96\" a=\"60\" b=\"$velocity\" />"$'\n'
done

# Tracks: 0 "Out 1", 1 the synth "Vorlek-0" (MIDI port 0), 2 a MIDI track on
# port 0. The track list is widened so that its Port column shows.
project="$work/project/vorlek.med"
cat >"$project" <<EOF
<?xml version="1.0"?>
<muse version="3.3">
  <song>
    <info></info>
    <showinfo>0</showinfo>
    <cpos>0</cpos>
    <rpos>6144</rpos>
    <lpos>0</lpos>
    <master>1</master>
    <loop>1</loop>
    <punchin>0</punchin>
    <punchout>0</punchout>
    <record>0</record>
    <solo>0</solo>
    <recmode>0</recmode>
    <cycle>0</cycle>
    <click>0</click>
    <quantize>0</quantize>
    <len>230400</len>
    <follow>1</follow>
    <midiDivision>384</midiDivision>
    <sampleRate>48000</sampleRate>
    <AudioOutput>
      <name>Out 1</name>
      <record>0</record>
      <mute>0</mute>
      <solo>0</solo>
      <off>0</off>
      <channels>2</channels>
      <height>24</height>
      <locked>0</locked>
      <prefader>0</prefader>
      <sendMetronome>0</sendMetronome>
      <automation>0</automation>
      <gain>1</gain>
      </AudioOutput>
    <SynthI>
      <name>Vorlek-0</name>
      <record>0</record>
      <mute>0</mute>
      <solo>0</solo>
      <off>0</off>
      <channels>2</channels>
      <height>24</height>
      <locked>0</locked>
      <selected>0</selected>
      <prefader>0</prefader>
      <sendMetronome>0</sendMetronome>
      <automation>0</automation>
      <gain>1</gain>
      <synthType>VST (synths)</synthType>
      <class>Vorlek</class>
      <label>Vorlek</label>
      <openFlags>3</openFlags>
      <port>0</port>
      <guiVisible>0</guiVisible>
      <nativeGuiVisible>0</nativeGuiVisible>
      <nativeGeometry x="1000" y="120" w="480" h="295"></nativeGeometry>
      </SynthI>
    <miditrack>
      <name>Notes</name>
      <record>0</record>
      <mute>0</mute>
      <solo>0</solo>
      <off>0</off>
      <channels>0</channels>
      <height>24</height>
      <locked>0</locked>
      <selected>1</selected>
      <device>0</device>
      <channel>0</channel>
      <transposition>0</transposition>
      <velocity>0</velocity>
      <delay>0</delay>
      <len>100</len>
      <compression>100</compression>
      <automation>1</automation>
      <clef>0</clef>
      <part>
        <name>Notes</name>
        <poslen tick="0" len="6144" />
        <selected>0</selected>
        <color>0</color>
$notes        </part>
      </miditrack>
    <Route channel="0">
      <source track="0"/>
      <dest type="1" name="system:playback_1"/>
      </Route>
    <Route channel="1">
      <source track="0"/>
      <dest type="1" name="system:playback_2"/>
      </Route>
    <Route>
      <source track="1"/>
      <dest track="0"/>
      </Route>
    <tempolist fix="500000">
      <tempo at="21474837">
        <tick>0</tick>
        <val>500000</val>
        </tempo>
      </tempolist>
    <siglist>
      <sig at="21474836">
        <tick>0</tick>
        <nom>4</nom>
        <denom>4</denom>
        </sig>
      </siglist>
    </song>
  <toplevels>
    <arrangerview>
      <topwin>
        <is_subwin>1</is_subwin>
        <x>0</x>
        <y>0</y>
        <width>1440</width>
        <height>657</height>
        <wsMaximized>1</wsMaximized>
        <wsActive>1</wsActive>
        <toolbars></toolbars>
        </topwin>
      <tool>1</tool>
      <arranger>
        <raster>0</raster>
        <info>1</info>
        <split>66 700 600 </split>
        <xmag>337</xmag>
        <xpos>0</xpos>
        <ypos>0</ypos>
        </arranger>
      </arrangerview>
    </toplevels>
  </muse>
EOF

# -j JACK, -J do not start a JACK server of its own; no LADSPA, DSSI, LV2 or
# MESS plug-ins, so that only the LinuxVST folder is scanned.
muse -j -J -p -I -2 -S "$project" >"$work/muse.log" 2>&1 &
muse_pid=$!
pids+=($muse_pid)

# True while MusE runs (not ended, not a zombie); no process started.
muse_alive()
{
    local stat
    read -r stat 2>/dev/null <"/proc/$muse_pid/stat" || return 1
    stat=${stat##*) }
    [[ ${stat:0:1} != Z ]]
}
main_window() { xdotool search --onlyvisible --name '^MusE Project: vorlek' 2>/dev/null | head -n 1; }
editor_window() { xdotool search --onlyvisible --name '^Vorlek-0:' 2>/dev/null | head -n 1; }

wait_for 60 eval '[[ -n "$(main_window)" ]] || ! muse_alive' || fail_setup "MusE's window did not appear"
muse_alive || fail_setup "MusE exited while starting"
sleep 2

main=$(main_window)
main_x=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left X: *//p')
main_y=$(xwininfo -id "$main" | sed -n 's/.*Absolute upper-left Y: *//p')
# The synth track is the second row of the track list; its Port cell.
port_x=$((main_x + 342))
port_y=$((main_y + 225))

if [[ $play -eq 1 ]]; then
    printf 'play\n' | jack_transport >/dev/null 2>&1 || true
    wait_for 10 eval '[[ "$(transport_state)" == Rolling ]]' || fail_setup "the transport does not roll"
fi

# ---------------------------------------------------------------- cycles

# MusE's visible windows, its popup menus among them.
popups() { xdotool search --onlyvisible --classname muse 2>/dev/null | wc -l; }

# Opens the Port cell's menu on the item that shows or hides the editor:
# "MIDI Ports/Soft Synths...", "Show Generic Synth GUI", "Show Native Synth
# GUI" (the last, reached with Up from no selection). Return then ticks or
# unticks it.

native_gui_menu()
{
    local before
    before=$(popups)
    xdotool mousemove "$port_x" "$port_y" click 3
    wait_for 10 eval '[[ $(popups) -gt $before ]]' || return 1
    sleep 0.1
    xdotool key Up
    sleep 0.1
}

# Prints the number of distinct colours in a picture of window $1 (saved as
# $2). import asks for a click when the window is not there: never let it.
colours()
{
    xwininfo -id "$1" >/dev/null 2>&1 && timeout -k 1 10 import -window "$1" "$2" 2>/dev/null \
        || { echo 0; return; }
    convert "$2" -format '%k' info: 2>/dev/null || echo 0
}

# MusE's GUI thread (the process's first thread) waits for X events in
# poll(); anywhere else for long, it is busy or blocked and MusE's windows
# are frozen. watch_gui samples the system call it is in (x86-64 numbers:
# poll, ppoll, select, pselect6, epoll_wait) every few milliseconds, without
# starting a process, until the command in its arguments succeeds or the
# time limit passes, then keeps sampling until the thread is back in its
# event loop. It sets gui_away to the longest stretch (microseconds) in which
# no sample found the thread waiting for events, and returns 1 on a timeout.
# (Where /proc/PID/task/PID/syscall cannot be read, gui_away stays 0.)
mkfifo "$work/tick"
exec 9<>"$work/tick"
pause() { read -r -t "$1" -u 9 || true; }

gui_waiting()
{
    local call
    read -r call _ 2>/dev/null <"/proc/$muse_pid/task/$muse_pid/syscall" || return 0
    [[ $call == 7 || $call == 271 || $call == 23 || $call == 270 || $call == 232 ]]
}

watch_gui()
{
    local start end t since="" k=0 done=0
    start=${EPOCHREALTIME/./}
    end=$((start + limit * 1000000))
    gui_away=0
    while :; do
        t=${EPOCHREALTIME/./}
        if gui_waiting; then
            since=""
            [[ $done -eq 1 ]] && return 0
        else
            [[ -n $since ]] || since=$t
            [[ $((t - since)) -le $gui_away ]] || gui_away=$((t - since))
        fi
        muse_alive || return 0
        if [[ $done -eq 0 && $((k++ % 4)) -eq 0 ]] && "$@"; then
            done=1
            end=$((t + limit * 1000000))
        fi
        [[ $t -lt $end ]] || return 1
        pause 0.003
    done
}

window_gone() { ! xwininfo -id "$1" >/dev/null 2>&1; }

# For a failure message: was MusE hung or just waiting for input?
gui_state()
{
    if gui_waiting; then
        echo "MusE waits for input: the automation missed"
    else
        echo "MusE's GUI thread is busy or blocked: MusE hung"
    fi
}
editor_shown() { [[ -n "$(editor_window)" ]]; }

limit=30
passed=0
close_times=()
gui_times=()
failure=""
mode=$([[ $play -eq 1 ]] && echo "playing" || echo "stopped")
echo "MusE $(dpkg-query -W -f='${Version}' muse), $(basename "$plugin"), $cycles cycles, transport $mode, close with $close_with"

for ((cycle = 1; cycle <= cycles; cycle++)); do
    shot="$work/editor-$cycle.png"
    if ! native_gui_menu; then
        failure="the track's menu did not open"
        break
    fi
    t0=$(now)
    xdotool key Return
    if ! watch_gui editor_shown; then
        failure="the editor's window did not appear within ${limit} s ($(gui_state))"
    elif ! muse_alive; then
        failure="MusE exited while opening the editor"
    fi
    [[ -z "$failure" ]] || break
    win=$(editor_window)
    t1=$(now)
    away_open=$gui_away

    n=0
    until n=$(colours "$win" "$shot"); [[ $n -gt 16 ]]; do
        if ! muse_alive; then failure="MusE exited while the editor was opening"; break; fi
        if [[ $(now) -gt $((t1 + limit * 1000000)) ]]; then
            failure="the editor was not painted within ${limit} s (a picture of $n colours)"
            break
        fi
        sleep 0.05
    done
    [[ -z "$failure" ]] || break
    t2=$(now)

    sleep "$hold"
    if ! muse_alive; then failure="MusE exited while the editor was open"; break; fi
    if window_gone "$win"; then failure="the editor's window went away by itself"; break; fi
    n=$(colours "$win" "$shot")
    cp "$shot" "$screenshot"

    # Alt+F4 goes to the active window: never to MusE's main window.
    if [[ $close_with == wm ]]; then
        timeout 10 xdotool windowactivate --sync "$win" 2>/dev/null || true
        if [[ "$(xdotool getactivewindow 2>/dev/null)" != "$win" ]]; then
            failure="the editor's window could not be activated to close it"
            break
        fi
        t3=$(now)
        xdotool key --clearmodifiers alt+F4
    else
        if ! native_gui_menu; then
            failure="the track's menu did not open"
            break
        fi
        t3=$(now)
        xdotool key Return
    fi
    if ! watch_gui window_gone "$win"; then
        if xwininfo -id "$win" 2>/dev/null | grep -q IsUnMapped; then
            failure="the editor's window was hidden but not destroyed"
        elif window_gone "$win"; then
            failure="MusE's GUI thread was still busy ${limit} s after the editor's window went (MusE hung)"
        else
            failure="the editor's window was still there ${limit} s after closing ($(gui_state))"
        fi
    elif ! muse_alive; then
        failure="MusE exited while closing the editor"
    fi
    [[ -z "$failure" ]] || break
    t4=$(now)

    passed=$cycle
    close_times+=("$(secs "$t3" "$t4")")
    gui_times+=("$(secs 0 "$gui_away")")
    printf 'cycle %d/%d: shown after %s s, painted after %s s (%d colours), closed in %s s;' \
        "$cycle" "$cycles" "$(secs "$t0" "$t1")" "$(secs "$t0" "$t2")" "$n" "$(secs "$t3" "$t4")"
    printf ' MusE GUI busy for %s s opening, %s s closing\n' "$(secs 0 "$away_open")" "$(secs 0 "$gui_away")"
    sleep 0.3
done

# ---------------------------------------------------------------- report

if [[ -n "$failure" ]]; then
    echo "cycle $cycle/$cycles FAILED: $failure"
    import -window root "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "${screenshot%.png}-failure.png" \
        && echo "the screen then: ${screenshot%.png}-failure.png"
    if ! muse_alive; then
        status=0
        wait "$muse_pid" 2>/dev/null || status=$?
        if [[ $status -gt 128 ]]; then
            echo "MusE ended by signal $((status - 128))"
        else
            echo "MusE exited with status $status"
        fi
    fi
    echo "--- MusE's output, last lines:"
    grep -v 'QCursor: Cannot create bitmap cursor' "$work/muse.log" | tail -n 20
    echo "---"
fi

rolling=1
if [[ $play -eq 1 ]] && muse_alive && [[ "$(transport_state)" != Rolling ]]; then
    echo "the transport was no longer rolling at the end"
    rolling=0
fi

echo "MusE survived $passed of $cycles open/close cycles (transport $mode)"
summary()
{
    sort -n | awk -v what="$1" '
        { t[NR] = $1; sum += $1 }
        END { printf "%s: min %.2f s, median %.2f s, max %.2f s, mean %.2f s\n",
                     what, t[1], t[int((NR + 1) / 2)], t[NR], sum / NR }'
}
if [[ ${#close_times[@]} -gt 0 ]]; then
    printf '%s\n' "${close_times[@]}" | summary "close times (until MusE destroyed the window)"
    printf '%s\n' "${gui_times[@]}" | summary "MusE's GUI thread busy while closing"
    echo "editor from the last opening: $screenshot"
fi
[[ $passed -eq $cycles && $rolling -eq 1 ]]
