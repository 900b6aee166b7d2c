#!/usr/bin/env bash
# Installs what the project needs, builds the service and runs it in the foreground from the
# repository root on its built-in defaults (data in ./data, logs in the working directory), or on the
# configuration file named by DOMIVO_CONF (else conf.txt in the repository root, when there is one).
# Once the service listens it prints the address of the family's web app. Ctrl-C stops it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Only what the service needs: the executable and the pack tool, not the tests and benchmarks.
DOMIVO_TARGETS="domivo packDB" "$top/scripts/build.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cd "$top"
mkdir -p data

# The request server's port as the service takes it from its configuration file: the file's
# httpsrvPort when every key before it in the loader's fixed order is there and the value is an
# integer; otherwise (no file, a key missing, not a number) the built-in 8778.
configured_port() {
  local file=${DOMIVO_CONF:-conf.txt}
  if [ ! -f "$file" ] || [ ! -r "$file" ]; then
    echo 8778
    return
  fi
  awk -v keys="layoutPrefFile databaseFile perlFile weatherFile trafficIncidentsFile nistFile zipsFile
               TVFile airportFile topicsFile playListFile screenSaverFile zipCode defaultImageDir trafficfile
               logFile logPath log httpsrvUrl httpsrvPort" '
    function trim(s) { gsub(/^[ \t\r\n\v\f]+|[ \t\r\n\v\f]+$/, "", s); return s }
    {
      eq = index($0, "=")
      if (eq > 1) {
        value = substr($0, eq + 1)
        second = index(value, "=")
        if (second > 0) value = substr(value, 1, second - 1)
        found[trim(substr($0, 1, eq - 1))] = trim(value)
      }
    }
    END {
      n = split(keys, fixed, /[ \t\n]+/)
      for (i = 1; i <= n; i++) if (fixed[i] != "" && !(fixed[i] in found)) { print 8778; exit }
      if (found["httpsrvPort"] !~ /^[+-]?[0-9]+$/) { print 8778; exit }
      print found["httpsrvPort"] + 0
    }' "$file"
}

# Whether something accepts TCP connections on the port of this machine.
port_open() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

port=$(configured_port)
if port_open "$port"; then
  echo "run.sh: port $port is already in use (another service, or Domivo already running); not starting" >&2
  exit 1
fi

# Waits until the service accepts connections on its port, then prints the address to open; gives up
# when the service has ended first. $$ is this script's process, which becomes the service below.
announce() {
  while kill -0 "$$" 2>/dev/null; do
    if port_open "$port"; then
      echo "Domivo is serving: open http://localhost:$port/app/ (Ctrl-C stops it)"
      return
    fi
    sleep 0.1
  done
}
# Detached, so that the waiter is no child of the service, which does not reap it.
(announce &)
exec "$top/build/domivo" Listener Listener "$top/ServiceLog.log"
