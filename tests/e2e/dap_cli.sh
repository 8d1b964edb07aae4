#!/usr/bin/env bash
# h112-dap from the outside: its command line, and its standard output the
# protocol's channel alone, framed message after framed message, whatever
# the session (a program printing, a source with errors, a broken frame).
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib/run_checks.sh"
dap=$build/h112-dap
cd "$work" || exit 1

"$dap" --version >out 2>err; status=$?
[[ $status -eq 0 && $(cat out) == "h112-dap "* && ! -s err ]] || fail "--version: status $status, $(cat out err)"
"$dap" --help >out 2>err; status=$?
[[ $status -eq 0 && $(cat out) == *"debug adapter protocol"* ]] || fail "--help: status $status"
"$dap" --bogus </dev/null >out 2>err; status=$?
[[ $status -eq 2 && $(wc -l <err) -eq 1 && ! -s out ]] || fail "--bogus: status $status, $(cat err)"
# A test client starts it as RUNTIME EXECUTABLE: one path more, ignored.
"$dap" /some/adapter.js </dev/null >out 2>err; status=$?
[[ $status -eq 0 && ! -s out ]] || fail "an extra path: status $status, $(cat out err)"
"$dap" -- /some/adapter.js </dev/null >out 2>err; status=$?
[[ $status -eq 0 && ! -s out ]] || fail "-- and a path: status $status"

# frames JSON...: the requests framed as the protocol frames them.
frames() {
    local body
    for body in "$@"; do printf 'Content-Length: %d\r\n\r\n%s' "${#body}" "$body"; done
}
# only_frames FILE: every byte of FILE is a framed JSON message; prints the
# events and the commands answered, one a line.
only_frames() {
    node -e '
      const b = require("fs").readFileSync(process.argv[1]); let at = 0; const seen = [];
      while (at < b.length) {
        const end = b.indexOf("\r\n\r\n", at);
        const m = /^Content-Length: (\d+)$/.exec(b.subarray(at, end).toString());
        if (end < 0 || !m) { console.log("NOT A FRAME at byte " + at); process.exit(1); }
        const body = JSON.parse(b.subarray(end + 4, end + 4 + Number(m[1])).toString());
        seen.push(body.event ?? (body.command + ":" + body.success));
        at = end + 4 + Number(m[1]);
      }
      console.log(seen.join("\n"));' "$1"
}

printf '        *0200\n        LDA NOWHERE\n' >bad.asm
frames '{"seq":1,"type":"request","command":"initialize","arguments":{}}' \
    '{"seq":2,"type":"request","command":"launch","arguments":{"program":"bad.asm"}}' \
    "{\"seq\":3,\"type\":\"request\",\"command\":\"launch\",\"arguments\":{\"program\":\"$source/programs/src/hello.asm\",\"stopOnEntry\":true}}" \
    '{"seq":4,"type":"request","command":"configurationDone"}' \
    '{"seq":5,"type":"request","command":"continue","arguments":{"threadId":1}}' >session
# The channel is held open until the program has ended: its end would stop the run.
mkfifo channel
"$dap" <channel >out 2>err &
pid=$!
exec 3>channel
cat session >&3
for ((i = 0; i < 300; i++)); do grep -q '"terminated"' out && break; sleep 0.1; done
exec 3>&-
wait "$pid"; status=$?
seen=$(only_frames out) || fail "a session: $seen"
[[ $status -eq 0 ]] || fail "a session ending with its input: status $status"
expected=$'initialize:true\noutput\nlaunch:false\nlaunch:true\ninitialized\nconfigurationDone:true\nstopped\ncontinue:true\noutput\nexited\nterminated'
[[ $seen == "$expected" ]] || fail "a session: $(tr '\n' ' ' <<<"$seen")"
grep -q 'HELLO' out || fail "the printed HELLO is not in an output event"

# A broken frame ends the adapter with status 1, its reason said in a frame
# and on standard error.
{ frames '{"seq":1,"type":"request","command":"initialize"}'; printf 'HELLO\r\n\r\n'; } >broken
"$dap" <broken >out 2>err; status=$?
seen=$(only_frames out) || fail "a broken frame: $seen"
[[ $status -eq 1 ]] || fail "a broken frame: status $status"
[[ $seen == $'initialize:true\noutput' ]] || fail "a broken frame: $(tr '\n' ' ' <<<"$seen")"
grep -q 'without a colon' out || fail "a broken frame: no reason in the output event"

finish dap_cli
