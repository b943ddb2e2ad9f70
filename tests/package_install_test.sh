#!/usr/bin/env bash
# Installs the Debian packages the way a user does, with apt on a fresh Debian 12, and runs
# the programs and the Python module there as an ordinary user. package_test.sh runs them on the build machine,
# where every library the build needed is at hand, so a library missing from Depends would
# pass there unnoticed; here nothing is present but what Depends brings.
#   package_install_test.sh CPACK BUILD_DIR VERSION PYTHON_MODULE
# PYTHON_MODULE is ON where the tree builds the Python module: python3-orvex is installed
# beside orvex, and `import orvex` runs in the root.
# Needs root (a chroot with /proc, /sys and /dev mounted in it) and Debian's mirror.
# Exits 77 (skipped) when a tool it needs is missing, naming the tool, or when not root.
#
# The root is made by mmdebstrap rather than debootstrap: it resolves the root with apt
# from the release, its updates and its security archive at once, mounts /proc, /sys and
# /dev around its hooks and takes them down itself, and its hooks let the packages the
# host's apt has already downloaded be reused. Its variant "apt" (the essential packages
# and apt, fewer than debootstrap's minbase) leaves the most for Depends to bring.
#
# The root, about 600 MB, is made in memory (a tmpfs of its own): made on disk, it took
# twice as long to make and to delete as the whole run takes now.
# Packages in the host's apt cache (the bootstrap's downloads) are hard-linked into the
# root's cache, a folder on disk mounted into it, instead of being fetched again; those
# fetched are linked back into the host's cache, where the next run finds them.
set -uo pipefail

cpack=$1
build=$2
version=$3
python_module=${4:-OFF}
sample=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/samples/coffee.bmp

skip() {
  echo "SKIPPED: $*"
  exit 77
}
for tool in "$cpack" mmdebstrap dpkg-deb apt-config chroot; do
  command -v "$tool" >/dev/null || skip "$tool is missing (bash scripts/bootstrap.sh installs it)"
done
((EUID == 0)) || skip "not root: the Debian root is a chroot with /proc, /sys and /dev mounted in it"
[[ -f $sample ]] || { echo "FAILED: no $sample"; exit 1; }

suite=bookworm
mirror=http://deb.debian.org/debian
security=http://deb.debian.org/debian-security
host_cache=
eval "$(apt-config shell host_cache Dir::Cache::archives/d)"

# In /var/tmp rather than /tmp: it is likely on the file system of apt's cache, which hard
# links need.
work=$(mktemp -d /var/tmp/orvex-install-test.XXXXXX) || { echo "FAILED: mktemp"; exit 1; }
root=$work/root
archives=$work/archives
cleanup() {
  # mmdebstrap takes its mounts down itself, unless it was stopped halfway; whatever is
  # left goes first, deepest first, and nothing is deleted through a mount that stays.
  local mount left=0
  while read -r mount; do
    umount "$mount" 2>/dev/null || umount --lazy "$mount" || left=1
  done < <(awk -v under="$work/" 'index($5, under) == 1 { print $5 }' /proc/self/mountinfo | sort -r)
  if ((left)); then
    echo "FAILED: could not unmount everything under $work; left in place"
    return
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM HUP
mkdir -p "$root" "$archives/partial"
mount -t tmpfs -o size=4G,mode=755 orvex-install-test "$root" || { echo "FAILED: mount tmpfs on $root"; exit 1; }

if ! "$cpack" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/orvex_${version}_${arch}.deb
[[ -f $deb ]] || { ls "$work/out"; echo "FAILED: no $deb"; exit 1; }
echo "package: $(basename "$deb")"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
debs=("$deb")
if [[ $python_module == ON ]]; then
  python_deb=$work/out/python3-orvex_${version}_${arch}.deb
  [[ -f $python_deb ]] || { ls "$work/out"; echo "FAILED: no $python_deb"; exit 1; }
  echo "package: $(basename "$python_deb")"
  echo "Depends: $(dpkg-deb -f "$python_deb" Depends)"
  debs+=("$python_deb")
fi

# The hooks below run in mmdebstrap's hooks, under sh with the new root as $1: each is
# written out with the values it reads, and run by bash.

# Setup hook: the host's cached packages, hard-linked (no time and no space taken) into a
# folder that becomes the root's apt cache. apt checks each against the mirror's hashes
# before using it.
reuse_host_cache() {
  find "$host_cache" -maxdepth 1 -name '*.deb' -exec ln -t "$archives" {} + 2>/dev/null ||
    echo "note: $host_cache is not on the file system of $work; every package is fetched" >"$work/reuse.log"
  mkdir -p "$1/var/cache/apt/archives"
  mount --bind "$archives" "$1/var/cache/apt/archives"
}

# After apt: what it fetched (a package linked from the host has more than one link) is
# counted, and linked into the host's cache for the next run.
keep_downloads() {
  local size name count=0 bytes=0
  while read -r size name; do
    count=$((count + 1))
    bytes=$((bytes + size))
    if [[ -w $host_cache && ! -e $host_cache/$name ]]; then
      ln "$archives/$name" "$host_cache/" 2>/dev/null
    fi
  done < <(find "$archives" -maxdepth 1 -name '*.deb' -links 1 -printf '%s %f\n')
  echo "fetched from the mirror: $count packages, $((bytes / 1000000)) MB"
}

# Customize hook: the packages installed with apt, as a user does; Recommends are left
# out, so that what Depends brings has to be enough. Then the checks, as a user of the
# root. The hook itself always succeeds, so that mmdebstrap goes on to take its mounts
# down; what happened is left in files beside the root.
install_and_check() {
  local root=$1
  cp "${debs[@]}" "$root/tmp/"
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    sh -c 'cd /tmp && apt-get install -y --no-install-recommends ./*.deb' >"$work/apt.log" 2>&1
  echo $? >"$work/apt.status"
  umount "$root/var/cache/apt/archives"
  keep_downloads >"$work/fetched.log"
  [[ $(cat "$work/apt.status") == 0 ]] || return 0

  chroot "$root" useradd --create-home --user-group tester
  local uid gid
  uid=$(chroot "$root" id -u tester)
  gid=$(chroot "$root" id -g tester)
  install -d -o "$uid" -g "$gid" "$root/home/tester/job"
  install -o "$uid" -g "$gid" -m 644 "$sample" "$root/home/tester/job/"
  chroot --userspec="$uid:$gid" "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/tester USER=tester \
    LANG=C.UTF-8 ORVEX_VERSION="$version" ORVEX_SAMPLE="${sample##*/}" ORVEX_PYTHON="$python_module" \
    bash -c "$(declare -f checks_in_root); checks_in_root" >"$work/checks.log" 2>&1
  echo $? >"$work/checks.status"
  return 0
}

# Inside the root, as the user tester: the programs as installed.
checks_in_root() {
  local failures=0
  fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
  }
  cd "$HOME/job" || return 1

  local line
  line=$(orvex-cli --version 2>&1 | head -n 1)
  echo "orvex-cli --version: $line"
  [[ $line == "Orvex v. $ORVEX_VERSION" ]] || fail "orvex-cli --version says $line"

  # What the dynamic loader cannot find names the Depends entry that is missing.
  local file missing
  for file in /usr/bin/orvex /usr/bin/orvex-cli /usr/lib/orvex/orvex-photo-codec.so /usr/lib/orvex/orvex-photo-worker; do
    missing=$(ldd "$file" 2>&1 | grep -E 'not found|not a dynamic')
    [[ -z $missing ]] || fail "$file: $missing"
  done

  # A photo through orvex-cli: the sample bitmap made into a JPEG through the photo codec
  # module, and that JPEG processed in turn (read, then written, by libvips).
  local source=$ORVEX_SAMPLE
  local stem=${source%.*} jpeg result
  if ! orvex-cli --quiet --format jpeg "$source"; then
    fail "orvex-cli --format jpeg $source"
  else
    jpeg=$(ls "$stem"_*.jpg 2>/dev/null)
    if [[ -z $jpeg || $(wc -l <<<"$jpeg") -ne 1 ]]; then
      fail "orvex-cli --format jpeg left ${jpeg:-no JPEG}"
    elif ! orvex-cli --quiet "$jpeg"; then
      fail "orvex-cli cannot process the JPEG it wrote"
    else
      result=$(ls "$stem"_*.jpg | grep -vxF "$jpeg")
      if [[ -z $result || $(wc -l <<<"$result") -ne 1 ]]; then
        fail "orvex-cli $jpeg left ${result:-no result}"
      fi
      for file in "$jpeg" "$result"; do
        [[ $(head -c 3 "$file" | od -An -tx1 | tr -d ' \n') == ffd8ff ]] || fail "$file is no JPEG"
      done
      echo "orvex-cli: $source -> $jpeg ($(stat -c %s "$jpeg") bytes) -> $result ($(stat -c %s "$result") bytes)"
    fi
  fi

  # A WebP result, which the photo codec's worker program encodes, as an ordinary user.
  local webp
  if ! orvex-cli --quiet --format webp "$source"; then
    fail "orvex-cli --format webp $source"
  else
    webp=$(ls "$stem"_*.webp 2>/dev/null)
    if [[ -z $webp || $(wc -l <<<"$webp") -ne 1 ]]; then
      fail "orvex-cli --format webp left ${webp:-no WebP}"
    elif [[ $(head -c 4 "$webp") != RIFF || $(tail -c +9 "$webp" | head -c 4) != WEBP ]]; then
      fail "$webp is no WebP"
    else
      echo "orvex-cli: $source -> $webp ($(stat -c %s "$webp") bytes)"
    fi
  fi

  # The Python module of python3-orvex, by Debian's Python with what Depends brought: its
  # libraries, its version, and through its link the photo codec module that orvex
  # installed (the JPEG processed again, and saved as WebP by the codec's worker), then
  # an array.
  if [[ $ORVEX_PYTHON == ON ]]; then
    local extension text
    extension=$(ls /usr/lib/python3/dist-packages/orvex/_orvex*.so)
    missing=$(ldd "$extension" 2>&1 | grep -E 'not found|not a dynamic')
    [[ -z $missing ]] || fail "$extension: $missing"
    if ! text=$(python3 -c 'import orvex; print(orvex.__file__, orvex.__version__)' 2>&1); then
      fail "python3 -c 'import orvex': $text"
    else
      echo "python3 -c 'import orvex': $text"
      [[ $text == "/usr/lib/python3/dist-packages/orvex/__init__.py $ORVEX_VERSION" ]] ||
        fail "import orvex gives $text"
      text=$(python3 -c '
import sys, numpy, orvex
print(orvex.enhance_file(sys.argv[1], "from-python.jpg", subsample=4))
print(orvex.enhance_file(sys.argv[1], "from-python.webp", subsample=4, format="webp"))
print(orvex.enhance(numpy.zeros((6, 4, 3), numpy.uint8)).shape)
' "${jpeg:-$source}" 2>&1) || fail "the Python module as installed: $text"
      echo "orvex from Python: $(tr '\n' ' ' <<<"$text")"
    fi
  fi

  # The window, on Qt's offscreen platform: its command line first, then the window itself.
  local text status
  text=$(QT_QPA_PLATFORM=offscreen orvex --help 2>&1)
  status=$?
  [[ $status -eq 0 && $text == *--version* ]] || fail "orvex --help (status $status): $text"
  line=$(QT_QPA_PLATFORM=offscreen orvex --version 2>&1)
  echo "orvex --version: $line"
  [[ $line == "orvex $ORVEX_VERSION" ]] || fail "orvex --version says $line"
  # Started with the JPEG as a job, the window has to be up still when it is stopped: a
  # platform plugin or a library it loads that fails ends it at once.
  QT_QPA_PLATFORM=offscreen timeout --kill-after=5 8 orvex "${jpeg:-$source}" >window.log 2>&1
  status=$?
  if [[ $status -ne 124 ]]; then
    fail "the window ended by itself within 8 s, status $status: $(cat window.log)"
  elif grep -qiE 'platform plugin|cannot load library|cannot open shared object' window.log; then
    fail "the window's messages: $(cat window.log)"
  else
    echo "orvex window: still running after 8 s, then stopped"
    [[ -s window.log ]] && echo "orvex window said: $(tr '\n' ' ' <window.log)"
  fi

  if ((failures > 0)); then
    echo "$failures check(s) failed in the root"
    return 1
  fi
  return 0
}

{
  declare -p deb debs host_cache work archives version sample python_module
  declare -f reuse_host_cache keep_downloads install_and_check checks_in_root
} >"$work/hooks.bash"
hook() {
  printf 'bash -c %q "$1"' ". $work/hooks.bash && $1 \"\$0\""
}

proxy=
eval "$(apt-config shell proxy Acquire::http::Proxy)"
options=(--mode=root --variant=apt --skip=essential/unlink)
[[ -n $proxy ]] && options+=(--aptopt="Acquire::http::Proxy \"$proxy\"")

start=$SECONDS
mmdebstrap "${options[@]}" \
  --setup-hook="$(hook reuse_host_cache)" \
  --customize-hook="$(hook install_and_check)" \
  "$suite" "$root" \
  "deb $mirror $suite main" "deb $mirror $suite-updates main" "deb $security $suite-security main" \
  >"$work/mmdebstrap.log" 2>&1
status=$?
if [[ $status -ne 0 ]]; then
  tail -n 40 "$work/mmdebstrap.log"
  echo "FAILED: mmdebstrap (status $status): no $suite root made from $mirror"
  exit 1
fi
if [[ $(cat "$work/apt.status" 2>/dev/null) != 0 ]]; then
  cat "$work/apt.log"
  echo "FAILED: apt-get install ./$(basename "$deb") in a fresh $suite root"
  exit 1
fi
echo "$suite root (mmdebstrap, variant apt) made and the package installed by apt in $((SECONDS - start)) s"
grep -E '^[0-9]+ upgraded' "$work/apt.log"
cat "$work/reuse.log" "$work/fetched.log" 2>/dev/null
cat "$work/checks.log"
if [[ $(cat "$work/checks.status" 2>/dev/null) != 0 ]]; then
  echo "FAILED: the programs as installed by apt"
  exit 1
fi
echo "every check passed"
