#!/usr/bin/env bash
# The Debian package as a user gets it: built by CPack from this build, unpacked into a temporary
# root (not installed), and the unpacked program run from there.
#   package-test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
listener=
cleanup() {
  [ -n "$listener" ] && kill -TERM "$listener" 2>/dev/null && wait "$listener" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack -G DEB"; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
for library in libpcap libfmt libspdlog libsimdjson libstdc++ libc6 libncurses; do
  [[ $depends == *"$library"* ]] || fail "Depends names no $library"
done
contents=$(dpkg-deb -c "$deb")
for file in ./usr/bin/virda2-livelink virda2-livelink/libVIRDA2LiveLink.so virda2-livelink/libVIRDA2Engine.so \
    ./usr/share/bash-completion/completions/virda2-livelink; do
  [[ $contents == *"$file"* ]] || fail "the package has no $file"
done
# The build makes the page whenever it can (help2man there, no sanitizers); the package carries it.
if [ -f "$build/man/virda2-livelink.1.gz" ]; then
  [[ $contents == *./usr/share/man/man1/virda2-livelink.1.gz* ]] || fail "the package has no manual page"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
bin=$root/usr/bin/virda2-livelink

# Debian's conventions: a copyright file and a compressed changelog beside every package, and
# binaries without their symbol tables.
doc=$root/usr/share/doc/virda2-livelink
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" || fail "no machine-readable copyright file"
gzip -t "$doc/changelog.gz" || fail "no valid changelog.gz"
zcat "$doc/changelog.gz" | head -n 1 | grep -E '^virda2-livelink \([0-9]+\.[0-9]+\.[0-9]+\) ' >/dev/null ||
  fail "the changelog does not start with this package's entry: $(zcat "$doc/changelog.gz" | head -n 1)"
zcat "$doc/changelog.gz" | grep -F "($(dpkg-deb -f "$deb" Version))" >/dev/null || fail "the changelog has no entry for $(dpkg-deb -f "$deb" Version)"
for elf in "$bin" $(find "$root" -name '*.so'); do
  readelf -S --wide "$elf" | grep -E ' \.(symtab|debug_info) ' >/dev/null && fail "$(basename "$elf") is not stripped"
done
# The manual page speaks of the program, not of the machine that built it, and lists the live
# view's keys.
if [ -f "$build/man/virda2-livelink.1.gz" ]; then
  page=$(zcat "$root/usr/share/man/man1/virda2-livelink.1.gz")
  # roff escapes a path's hyphens (\-): compared without the escapes.
  plain=${page//\\/}
  [[ $plain == *"$(cd "$build" && pwd -P)"* || $plain == *"$build"* ]] && fail "the manual page names the build folder"
  grep -F 'LIVE VIEW KEYS' <<<"$page" >/dev/null || fail "the manual page has no section on the live view's keys"
  grep -F 'Ctrl-U' <<<"$page" >/dev/null || fail "the manual page's key section lacks the creation panel's keys"
  grep -F 'the health of the selected source' <<<"$page" >/dev/null || fail "the manual page's key section lacks h, the health screen"
  grep -F '.SH HEALTH' <<<"$page" >/dev/null || fail "the manual page does not define the health words and figures"
  grep -F 'missing_frames' <<<"$page" >/dev/null || fail "the manual page's health section lacks the figures"
  grep -E 'Needs:|Excludes:|FLOAT:| in \[' <<<"$page" && fail "the manual page carries the option parser's notation"
  described=$(grep -c 'shows them as Live Link subjects' <<<"$page")
  [ "$described" -eq 1 ] || fail "the manual page gives its description $described times"
fi
# The build tree must play no part: it is not on any path the unpacked program looks at.
version=$(cd / && env -u LD_LIBRARY_PATH "$bin" --version)
echo "$version"
module=$(find "$root" -name libVIRDA2LiveLink.so)
[[ $version == "virda2-livelink "[0-9]*.[0-9]*$'\n'"module "[0-9]*" ($module)" ]] || fail "--version: $version"
ldd "$bin" | grep -F "libVIRDA2Engine.so => $root/" >/dev/null || fail "the program does not find the unpacked platform library: $(ldd "$bin")"

# The completion offers every option each command's help lists.
# shellcheck disable=SC1091
source "$root/usr/share/bash-completion/completions/virda2-livelink"
for command in listen send record decode replay opentrackio; do
  COMP_WORDS=(virda2-livelink "$command" --)
  COMP_CWORD=2
  COMPREPLY=()
  _virda2_livelink
  for option in $("$bin" "$command" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    [[ " ${COMPREPLY[*]} " == *" $option "* ]] || fail "completion of $command lacks $option"
  done
done

# A round trip on loopback between two unpacked programs.
port=$((20000 + RANDOM % 30000))
"$bin" listen "127.0.0.1:$port" --jsonl >"$work/listen.jsonl" 2>"$work/listen.err" &
listener=$!
for _ in $(seq 100); do [ -s "$work/listen.jsonl" ] && break; sleep 0.05; done
"$bin" send "127.0.0.1:$port" --count 5 --rate 50 2>"$work/send.err" || fail "send: $(cat "$work/send.err")"
for _ in $(seq 100); do [ "$(grep -c '"event":"frame"' "$work/listen.jsonl")" -ge 5 ] && break; sleep 0.05; done
kill -TERM "$listener"
status=0
wait "$listener" || status=$?
listener=
[ "$status" -eq 0 ] || fail "listen ended with $status: $(cat "$work/listen.err")"
head -n 1 "$work/listen.jsonl" | grep -F "\"connection\":\"127.0.0.1:$port\",\"version\":\"" >/dev/null || fail "source line: $(head -n 1 "$work/listen.jsonl")"
frames=$(grep -c '"event":"frame"' "$work/listen.jsonl" || true)
[ "$frames" -ge 5 ] || fail "only $frames frames arrived"
echo "round trip: $frames frames"
echo "package test passed"
