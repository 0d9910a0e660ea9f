#!/usr/bin/env bash
# The jobs view's reload through a link limited to 100 Mbit/s, as on a
# workshop's network: the server in one network namespace, the client in
# another, joined by two VDE switches with `wirefilter -b` between them (the
# kernel here has no netem). Runs BUILD_DIR's jobs_view_bench with N jobs
# through the link, then OTHER_BUILD_DIR's (an older build, for the figures
# without compression) when given.
#   bench/server/link-100mbit.sh BUILD_DIR [N [OTHER_BUILD_DIR]]
# Needs root (namespaces), the vde2 package (vde_switch, wirefilter) and /dev/net/tun.
set -euo pipefail
build=$(realpath "$1")
n=${2:-100000}
other=${3:+$(realpath "$3")}
for tool in ip vde_switch wirefilter; do
  command -v "$tool" >/dev/null || { echo "needs $tool (vde2 for vde_switch and wirefilter)" >&2; exit 2; }
done
[ "$(id -u)" -eq 0 ] || { echo "needs root for the network namespaces" >&2; exit 2; }

# 100 Mbit/s in bytes per second.
rate=${RATE_BYTES:-12500000}
work=$(mktemp -d)
ns_srv=vtl-srv-$$
ns_cli=vtl-cli-$$
tap_srv=vtls$$
tap_cli=vtlc$$
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  ip netns del "$ns_srv" 2>/dev/null || true
  ip netns del "$ns_cli" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$ns_srv"
ip netns add "$ns_cli"
vde_switch -s "$work/sw-srv" -t "$tap_srv" -d -p "$work/sw-srv.pid"
vde_switch -s "$work/sw-cli" -t "$tap_cli" -d -p "$work/sw-cli.pid"
pids+=("$(cat "$work/sw-srv.pid")" "$(cat "$work/sw-cli.pid")")
wirefilter -v "$work/sw-srv:$work/sw-cli" -b "$rate" --daemon --pidfile "$work/wf.pid"
sleep 0.5
pids+=("$(cat "$work/wf.pid")")
ip link set "$tap_srv" netns "$ns_srv"
ip link set "$tap_cli" netns "$ns_cli"
ip -n "$ns_srv" addr add 10.77.0.1/24 dev "$tap_srv"
ip -n "$ns_cli" addr add 10.77.0.2/24 dev "$tap_cli"
for ns in "$ns_srv" "$ns_cli"; do ip -n "$ns" link set lo up; done
ip -n "$ns_srv" link set "$tap_srv" up
ip -n "$ns_cli" link set "$tap_cli" up
# The link's own rate, measured with a bulk transfer of 50 MB.
python3 - "$ns_srv" "$ns_cli" <<'EOF'
import subprocess, sys, time
srv, cli = sys.argv[1], sys.argv[2]
server = subprocess.Popen(["ip", "netns", "exec", srv, "python3", "-c",
    "import socket\ns=socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
    "s.bind(('10.77.0.1', 5599)); s.listen(1); c,_=s.accept(); c.sendall(b'x'*50_000_000); c.close()"])
time.sleep(0.5)
t = time.time()
got = subprocess.run(["ip", "netns", "exec", cli, "python3", "-c",
    "import socket\ns=socket.create_connection(('10.77.0.1', 5599)); n=0\nwhile True:\n d=s.recv(1<<20)\n if not d: break\n n+=len(d)\nprint(n)"],
    capture_output=True, text=True).stdout.strip()
dt = time.time() - t
server.wait()
print(f"link: {int(got)/1e6:.0f} MB in {dt:.2f} s = {int(got)*8/dt/1e6:.0f} Mbit/s")
EOF

run() {
  local dir=$1
  # The bench starts its server through this: in the server's namespace, on the link's address.
  cat >"$work/server.sh" <<EOF
#!/bin/sh
exec ip netns exec $ns_srv $dir/server/vantorly-server "\$@" --listen 10.77.0.1
EOF
  chmod +x "$work/server.sh"
  echo "== $dir"
  ip netns exec "$ns_cli" env VANTORLY_SERVER_BIN="$work/server.sh" "$dir/bench/views/jobs_view_bench" "$n" 2>/dev/null |
    grep -E "reload|seeded|loaded|peak memory:"
}
run "$build"
[ -n "$other" ] && run "$other"
exit 0
