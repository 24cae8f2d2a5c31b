#!/bin/sh
# The session bus for run-with.sh: dbus-daemon that ends when dbus-run-session (its
# parent) ends, even when that is killed outright, so no bus outlives a test run.
# Its chatter goes to the run's log, not into the test's output.
exec setpriv --pdeathsig TERM -- dbus-daemon "$@" 2>>"$TALVO_TEST_TMP/logs/dbus.log"
