#!/usr/bin/env bash
# Builds Orvane, starts the bundled sensor simulator on 127.0.0.1:1096 and the
# client beside it, and stops the simulator when the client exits.
#
#   scripts/run.sh [--data DIR] [--port N] [--bind ADDR] [simulator options...]
#
# The client keeps its registry ("3DSensor.ini"), recordings, snapshots and
# parameter files in its working folder, the data folder: DIR, else
# $ORVANE_DATA_DIR, else $XDG_DATA_HOME/orvane-demo (~/.local/share/orvane-demo).
# Its registry gets the entry "Simulator" pointing at the simulator started
# here (127.0.0.1, port 1096 unless --port or --bind say otherwise); an entry
# of that name already there is pointed at it. Other arguments go to
# orvane-sensor-sim (see its --help).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

data_dir="${ORVANE_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/orvane-demo}"
sim_name="Simulator" sim_bind="127.0.0.1" sim_port="1096"
sim_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --data) data_dir="${2:?--data needs a folder}"; shift 2 ;;
    --data=*) data_dir="${1#--data=}"; shift ;;
    --port) sim_port="${2:?--port needs a number}"; shift 2 ;;
    --port=*) sim_port="${1#--port=}"; shift ;;
    --bind) sim_bind="${2:?--bind needs an address}"; shift 2 ;;
    --bind=*) sim_bind="${1#--bind=}"; shift ;;
    *) sim_args+=("$1"); shift ;;
  esac
done

# The registry names the port the simulator listens on, so it must be known
# here: "any free port" (0) cannot be written down.
if ! [[ "$sim_port" =~ ^[0-9]+$ ]] || [ "$sim_port" -lt 1 ] || [ "$sim_port" -gt 65535 ]; then
  echo "--port needs a port number from 1 to 65535, not \"$sim_port\"." >&2
  exit 2
fi
# Listening on every interface, the simulator is reached on loopback.
sim_ip="$sim_bind"
[ "$sim_ip" = "0.0.0.0" ] && sim_ip="127.0.0.1"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the window cannot open." >&2
  echo "Run it on a virtual X display instead, for example:" >&2
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' scripts/run.sh" >&2
  exit 1
fi

# The client drops every "program" (any case) from its working folder's path
# to find its data; such a folder would not be the one prepared here.
if [[ "${data_dir,,}" == *program* ]]; then
  echo "The data folder $data_dir contains the word \"program\"; choose another with --data." >&2
  exit 1
fi

cd "$root"
source scripts/ensure-deps.sh
orvane_ensure_deps

# Configure a new build folder only: once configured, the build re-runs the
# configure step itself whenever a CMakeLists.txt has changed. Build only when
# a source file (or the configuration) changed since the last build here:
# even a build with nothing to do takes seconds.
stamp=build/orvane-run.stamp
if [ ! -f build/CMakeCache.txt ] || { [ ! -f build/Makefile ] && [ ! -f build/build.ninja ]; }; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ ! -f "$stamp" ] || [ ! -x build/mainwindow/orvane ] || [ ! -x build/simulator/orvane-sensor-sim ] \
   || [ -n "$(find . build/CMakeCache.txt -path ./.git -prune -o -path './build*' -prune -o -newer "$stamp" -print -quit)" ]; then
  cmake --build build --parallel "$(nproc)" --target orvane orvane-sensor-sim
  touch "$stamp"
fi

mkdir -p "$data_dir"
data_dir="$(cd "$data_dir" && pwd)"
ini="$data_dir/3DSensor.ini"

# Adds the simulator as the next entry of the group "Sensors", keeping every
# other group and entry. Prints what it found on stderr.
add_simulator_entry() {
  local file="$1" tmp
  tmp="$(mktemp "$file.XXXXXX")"
  awk -v name="$sim_name" -v ip="$sim_ip" -v port="$sim_port" '
    function trim(s) { gsub(/^[ \t]+|[ \t\r]+$/, "", s); return s }
    function keyOf(line) { return trim(substr(line, 1, index(line, "=") - 1)) }
    function valueOf(line) { return trim(substr(line, index(line, "=") + 1)) }
    function emitEntry() {
      print "SensorName" n + 1 "=" name
      print "SensorIP" n + 1 "=" ip
      print "SensorPort" n + 1 "=" port
      added = 1
    }
    FNR == 1 { pass++; section = "" }
    # First pass: the count and the section.
    pass == 1 {
      if ($0 ~ /^[ \t]*\[/) { section = trim($0) }
      else if (section == "[Sensors]" && index($0, "=") > 0 && keyOf($0) == "NumberOfSensors") n = valueOf($0) + 0
      next
    }
    # Second pass: copy, counting one more and adding the entry at the end of the section.
    {
      if ($0 ~ /^[ \t]*\[/) {
        if (section == "[Sensors]" && !added) emitEntry()
        section = trim($0)
        print
        if (section == "[Sensors]") { seen = 1; print "NumberOfSensors=" n + 1 }
        next
      }
      if (section == "[Sensors]" && index($0, "=") > 0) {
        key = keyOf($0)
        if (key == "NumberOfSensors") next
        # Left-overs beyond the count would shadow the new entry.
        if (key == "SensorName" n + 1 || key == "SensorIP" n + 1 || key == "SensorPort" n + 1) next
        if (key ~ /^Sensor(Name|IP|Port)[0-9]+$/) {
          number = key; sub(/^Sensor(Name|IP|Port)/, "", number)
          if (number + 0 > n) next
        }
      }
      if (section == "[Sensors]" && trim($0) == "" && !added) emitEntry()
      print
    }
    END {
      if (section == "[Sensors]" && !added) emitEntry()
      if (!seen) {
        if (NR > 0) print ""
        print "[Sensors]"
        print "NumberOfSensors=1"
        n = 0
        emitEntry()
      }
    }' "$file" "$file" > "$tmp"
  mv "$tmp" "$file"
}

# The value of a key of the group "Sensors", or nothing.
sensors_value() {
  awk -v want="$2" '
    /^[ \t]*\[/ { section = $0; gsub(/[ \t\r]/, "", section); next }
    section == "[Sensors]" && index($0, "=") > 0 {
      key = substr($0, 1, index($0, "=") - 1); gsub(/[ \t]/, "", key)
      if (key == want) { value = substr($0, index($0, "=") + 1); gsub(/^[ \t]+|[ \t\r]+$/, "", value); print value; exit }
    }' "$1"
}

# Sets the value of a key of the group "Sensors" that is there already.
set_sensors_value() {
  local file="$1" want="$2" value="$3" tmp
  tmp="$(mktemp "$file.XXXXXX")"
  awk -v want="$want" -v value="$value" '
    /^[ \t]*\[/ { section = $0; gsub(/[ \t\r]/, "", section) }
    section == "[Sensors]" && index($0, "=") > 0 {
      key = substr($0, 1, index($0, "=") - 1); gsub(/[ \t]/, "", key)
      if (key == want) { print key "=" value; next }
    }
    { print }' "$file" > "$tmp"
  mv "$tmp" "$file"
}

touch "$ini"
count="$(sensors_value "$ini" NumberOfSensors)"
count="${count:-0}"
found=""
for ((k = 1; k <= count; k++)); do
  if [ "$(sensors_value "$ini" "SensorName$k")" = "$sim_name" ]; then
    found="$k"
    break
  fi
done
if [ -z "$found" ]; then
  add_simulator_entry "$ini"
  echo "Registry $ini: added \"$sim_name\" ($sim_ip, port $sim_port) as entry $((count + 1))."
else
  old_ip="$(sensors_value "$ini" "SensorIP$found")"
  old_port="$(sensors_value "$ini" "SensorPort$found")"
  if [ "$old_ip" != "$sim_ip" ] || [ "$old_port" != "$sim_port" ]; then
    set_sensors_value "$ini" "SensorIP$found" "$sim_ip"
    set_sensors_value "$ini" "SensorPort$found" "$sim_port"
    echo "Registry $ini: \"$sim_name\" is entry $found, now pointing at $sim_ip, port $sim_port (was $old_ip, port $old_port)."
  else
    echo "Registry $ini: \"$sim_name\" is entry $found ($sim_ip, port $sim_port)."
  fi
fi
if [ "${found:-$((count + 1))}" != 1 ]; then
  echo "  Pick \"$sim_name\" in the tool bar's sensor list before Connect (the window starts on the first entry)."
fi

sim="$root/build/simulator/orvane-sensor-sim"
# The simulator says on its output when it listens; the client starts then.
sim_out="$(mktemp "${TMPDIR:-/tmp}/orvane-sim.XXXXXX")"
"$sim" --port "$sim_port" --bind "$sim_bind" "${sim_args[@]}" >"$sim_out" &
sim_pid=$!
stop_simulator() {
  if kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -f "$sim_out"
}
trap stop_simulator EXIT
trap 'exit 130' INT TERM

for ((i = 0; i < 500; i++)); do
  if grep -q " listening on " "$sim_out" || ! kill -0 "$sim_pid" 2>/dev/null; then
    break
  fi
  sleep 0.01
done
if ! grep -q " listening on " "$sim_out"; then
  echo "The simulator did not start (is port $sim_port in use?)." >&2
  exit 1
fi
echo "Simulator listening on $sim_bind:$sim_port; starting Orvane in $data_dir."
(cd "$data_dir" && "$root/build/mainwindow/orvane")
