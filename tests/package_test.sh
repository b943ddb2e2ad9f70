#!/usr/bin/env bash
# Builds the Debian packages from a built tree and checks what a user installs: their
# files, the dependencies dpkg-shlibdeps found, the verdicts of the desktop's validators,
# the man pages, the completion, and the programs and the Python module themselves as
# packaged.
#   package_test.sh CPACK BUILD_DIR VERSION PYTHON_MODULE
# PYTHON_MODULE is ON where the tree builds the Python module (python3-orvex).
# Exits 77 (skipped) when a tool it needs is missing, naming the tool.
set -uo pipefail

cpack=$1
build=$2
version=$3
python_module=${4:-OFF}

skip() {
  echo "SKIPPED: $*"
  exit 77
}
for tool in "$cpack" dpkg-deb dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null || skip "$tool is missing (bash scripts/bootstrap.sh installs it)"
done

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
missing_validators=()

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! "$cpack" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAILED: cpack"
  exit 1
fi
arch=$(dpkg --print-architecture)
deb=$work/out/orvex_${version}_${arch}.deb
[[ -f $deb ]] || { ls "$work/out"; echo "FAILED: no $deb"; exit 1; }
echo "package: $(basename "$deb")"

# Every file the package installs, and nothing else: no test, benchmark or library but
# the photo codec module the programs load and its worker program.
expected=(
  ./usr/bin/orvex
  ./usr/bin/orvex-cli
  ./usr/lib/orvex/orvex-photo-codec.so
  ./usr/lib/orvex/orvex-photo-worker
  ./usr/share/applications/orvex.desktop
  ./usr/share/bash-completion/completions/orvex-cli
  ./usr/share/icons/hicolor/256x256/apps/orvex.png
  ./usr/share/icons/hicolor/scalable/apps/orvex.svg
  ./usr/share/man/man1/orvex-cli.1.gz
  ./usr/share/man/man1/orvex.1.gz
  ./usr/share/metainfo/io.github.orvex.Orvex.metainfo.xml
)
contents=$(dpkg-deb --contents "$deb")
echo "$contents"
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$contents" | sort)
if [[ $files != "$(printf '%s\n' "${expected[@]}" | sort)" ]]; then
  fail "the package's files differ from the expected ones:"
  diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$files")
fi
for program in ./usr/bin/orvex ./usr/bin/orvex-cli ./usr/lib/orvex/orvex-photo-worker; do
  grep -qE "^-rwxr-xr-x .* $program\$" <<<"$contents" || fail "$program is not an executable file"
done

# Dependencies from the binaries' libraries, the photo codec module's libvips among them
# (the programs themselves do not link it), and the font the captions were fitted to.
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
depended=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libfftw3-single3 libfftw3-double3 libvips42 fonts-dejavu-extra; do
  grep -qxF "$package" <<<"$depended" || fail "Depends lacks $package"
done
[[ $(dpkg-deb -f "$deb" Package) == orvex ]] || fail "Package is not orvex"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "Version is not $version"
[[ -n $(dpkg-deb -f "$deb" Maintainer) ]] || fail "no Maintainer"

root=$work/root
dpkg-deb -x "$deb" "$root"

# The Python module's package: its files, the link to the programs' photo codec module,
# its dependencies (the programs' package of the same version, the Python it was built
# for, numpy, and its libraries).
python_deb=$work/out/python3-orvex_${version}_${arch}.deb
if [[ $python_module == ON ]]; then
  if [[ ! -f $python_deb ]]; then
    fail "no $(basename "$python_deb")"
  else
    echo "package: $(basename "$python_deb")"
    suffix=$(/usr/bin/python3 -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
    package=./usr/lib/python3/dist-packages/orvex
    expected_python=(
      "$package/__init__.py"
      "$package/__init__.pyi"
      "$package/_orvex$suffix"
      "$package/orvex-photo-codec.so"
      "$package/py.typed"
    )
    contents=$(dpkg-deb --contents "$python_deb")
    echo "$contents"
    files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$contents" | sort)
    if [[ $files != "$(printf '%s\n' "${expected_python[@]}" | sort)" ]]; then
      fail "the Python module's package's files differ from the expected ones:"
      diff <(printf '%s\n' "${expected_python[@]}" | sort) <(echo "$files")
    fi
    grep -qE "^l.* $package/orvex-photo-codec.so -> ../../../orvex/orvex-photo-codec.so\$" <<<"$contents" ||
      fail "$package/orvex-photo-codec.so is not a link to the programs' photo codec module"
    depends=$(dpkg-deb -f "$python_deb" Depends)
    echo "Depends: $depends"
    grep -qF "orvex (= $version)" <<<"$depends" || fail "python3-orvex does not depend on orvex (= $version)"
    depended=$(sed 's/ ([^)]*)//g; s/, /\n/g' <<<"$depends")
    for needed in python3 python3-numpy libc6 libstdc++6 libfftw3-single3; do
      grep -qxF "$needed" <<<"$depended" || fail "python3-orvex's Depends lacks $needed"
    done
    [[ $(dpkg-deb -f "$python_deb" Section) == python ]] || fail "python3-orvex's Section is not python"
    dpkg-deb -x "$python_deb" "$root"
  fi
elif [[ -f $python_deb ]]; then
  fail "$(basename "$python_deb") was made by a tree that does not build the Python module"
fi

# The desktop entry opens the files it is given, of every type the programs read.
entry=$root/usr/share/applications/orvex.desktop
grep -qx 'Exec=orvex %F' "$entry" || fail "the desktop entry does not take files: $(grep '^Exec=' "$entry")"
for type in image/jpeg image/png image/tiff image/webp image/heif image/avif image/bmp; do
  grep -q "^MimeType=.*$type;" "$entry" || fail "the desktop entry does not declare $type"
done

if command -v desktop-file-validate >/dev/null; then
  verdict=$(desktop-file-validate "$root/usr/share/applications/orvex.desktop" 2>&1)
  status=$?
  echo "desktop-file-validate: status $status${verdict:+; $verdict}"
  [[ $status -eq 0 && -z $verdict ]] || fail "desktop-file-validate: $verdict"
else
  missing_validators+=(desktop-file-validate)
fi

if command -v appstreamcli >/dev/null; then
  # The tree, not only the file: the component's desktop entry must be there and agree.
  verdict=$(appstreamcli validate-tree --no-net "$root" 2>&1)
  status=$?
  echo "appstreamcli validate-tree: status $status"
  echo "$verdict"
  [[ $status -eq 0 ]] || fail "appstreamcli validate-tree"
  verdict=$(appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml 2>&1)
  status=$?
  echo "appstreamcli validate: status $status"
  echo "$verdict"
  [[ $status -eq 0 ]] || fail "appstreamcli validate"
else
  missing_validators+=(appstreamcli)
fi

if command -v groff >/dev/null; then
  for page in orvex orvex-cli; do
    warnings=$(zcat "$root/usr/share/man/man1/$page.1.gz" | groff -man -ww -z 2>&1)
    [[ -z $warnings ]] || fail "man page $page(1): $warnings"
    zcat "$root/usr/share/man/man1/$page.1.gz" | grep -q "^\.TH ${page^^} 1 .*$version" ||
      fail "man page $page(1) is not titled ${page^^}(1) for version $version"
  done
  for option in format quality preview sheet; do
    zcat "$root/usr/share/man/man1/orvex-cli.1.gz" | grep -q "^\.B.* \\\\-\\\\-$option" ||
      fail "man page orvex-cli(1) does not describe --$option"
  done
  # Every option the program's help lists is in its man page.
  while read -r option; do
    zcat "$root/usr/share/man/man1/orvex-cli.1.gz" | grep -qF -- "$(sed 's/-/\\-/g' <<<"$option")" ||
      fail "man page orvex-cli(1) does not mention $option"
  done < <("$root/usr/bin/orvex-cli" --help | grep -oE '^  (-[[:alpha:]], )?--[[:alnum:]-]+' | grep -oE -- '--[[:alnum:]-]+')
else
  missing_validators+=(groff)
fi

# The programs as packaged: their libraries resolve from the dependencies.
cli=$root/usr/bin/orvex-cli
"$cli" --version | grep -qx "Orvex v. $version" || fail "orvex-cli --version"
QT_QPA_PLATFORM=offscreen "$root/usr/bin/orvex" --version | grep -qx "orvex $version" || fail "orvex --version"

# A photo through the packaged orvex-cli: it finds the photo codec module where the package
# put it, and the module's libraries resolve. An 8 x 8 bitmap is made into a JPEG, which
# is then processed in turn.
bitmap_row() {
  local x
  for ((x = 0; x < 8; x++)); do printf '\\x%02x\\x%02x\\x%02x' $((x * 30)) $(($1 * 30)) $(((x + $1) * 15)); done
}
{
  printf 'BM\xf6\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00'
  printf '\x28\x00\x00\x00\x08\x00\x00\x00\x08\x00\x00\x00\x01\x00\x18\x00'
  printf '\x00\x00\x00\x00\xc0\x00\x00\x00\x13\x0b\x00\x00\x13\x0b\x00\x00'
  printf '\x00\x00\x00\x00\x00\x00\x00\x00'
  for ((y = 0; y < 8; y++)); do printf "$(bitmap_row $y)"; done
} >"$work/tiny.bmp"
if "$cli" --quiet --format jpeg "$work/tiny.bmp"; then
  jpeg=$(ls "$work"/tiny_*.jpg 2>/dev/null | head -n 1)
  if [[ -z $jpeg ]]; then
    fail "orvex-cli --format jpeg saved no JPEG"
  elif ! "$cli" --quiet "$jpeg"; then
    fail "the packaged orvex-cli cannot process the JPEG it wrote"
  elif [[ $(ls "$work"/tiny_*.jpg 2>/dev/null | wc -l) -ne 2 ]]; then
    fail "the JPEG's own result is missing"
  elif [[ $(head -c 3 "$jpeg" | od -An -tx1 | tr -d ' \n') != ffd8ff ]]; then
    fail "$(basename "$jpeg") is no JPEG"
  fi
else
  fail "the packaged orvex-cli cannot save a JPEG"
fi
# A WebP result, which the photo codec's worker encodes: the module finds it beside itself.
if "$cli" --quiet --format webp "$work/tiny.bmp"; then
  webp=$(ls "$work"/tiny_*.webp 2>/dev/null | head -n 1)
  if [[ -z $webp ]]; then
    fail "orvex-cli --format webp saved no WebP"
  elif [[ $(head -c 4 "$webp") != RIFF || $(tail -c +9 "$webp" | head -c 4) != WEBP ]]; then
    fail "$(basename "$webp") is no WebP"
  fi
else
  fail "the packaged orvex-cli cannot save a WebP"
fi

# The Python module as packaged: the photo codec module found through its link, a photo
# written and read back through it, a WebP through the codec's worker (found beside the
# module the link leads to), an array enhanced as the command line enhances its file.
if [[ $python_module == ON && -f $python_deb ]]; then
  cd "$work" || exit 1
  if ! verdict=$(PYTHONPATH="$root/usr/lib/python3/dist-packages" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -c '
import sys, numpy, orvex
assert orvex.__version__ == sys.argv[1], orvex.__version__
assert orvex.__file__.startswith(sys.argv[2]), orvex.__file__
jpeg = orvex.enhance_file("tiny.bmp", "tiny-python.jpg", format="jpeg")
again = orvex.enhance_file(jpeg)
webp = orvex.enhance_file("tiny.bmp", "tiny-python.webp", format="webp")
print(jpeg, again, webp)
print(orvex.enhance(numpy.zeros((4, 5, 3), numpy.uint8)).shape)
' "$version" "$root" 2>&1); then
    fail "the packaged Python module: $verdict"
  else
    echo "python3 -c 'import orvex' (packaged): $(tr '\n' ' ' <<<"$verdict")"
  fi
  cd - >/dev/null || exit 1
fi

# The completion, as bash-completion loads it, reading the packaged orvex-cli's options.
completion() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _orvex_cli; echo "${COMPREPLY[*]}"' \
    _ "$root/usr/share/bash-completion/completions/orvex-cli" "$cli" "$@"
}
[[ $(completion --sc) == --scaling ]] || fail "completion of --sc: $(completion --sc)"
[[ $(completion --scaling "") == "linear wpgw" ]] || fail "completion of --scaling: $(completion --scaling "")"
for engine in auto exact spectral grid reference; do
  grep -qw "$engine" <<<"$(completion --engine "")" || fail "completion of --engine lacks $engine"
done
[[ -z $(completion --slope "") ]] || fail "completion of --slope offers $(completion --slope "")"
[[ $(completion --fo) == --format ]] || fail "completion of --fo: $(completion --fo)"
[[ $(completion --format "") == "same bmp png jpeg tiff webp" ]] ||
  fail "completion of --format: $(completion --format "")"
[[ $(completion --format j) == jpeg ]] || fail "completion of --format j: $(completion --format j)"
[[ $(completion --qua) == --quality ]] || fail "completion of --qua: $(completion --qua)"
[[ -z $(completion --quality "") ]] || fail "completion of --quality offers $(completion --quality "")"
[[ $(completion --files) == --files-from ]] || fail "completion of --files: $(completion --files)"
[[ $(completion --prev) == --preview ]] || fail "completion of --prev: $(completion --prev)"
[[ -z $(completion --preview "") ]] || fail "completion of --preview offers $(completion --preview "")"
[[ $(completion --she) == --sheet ]] || fail "completion of --she: $(completion --she)"
[[ $(completion --scaling linear,w) == linear,wpgw ]] ||
  fail "completion of --scaling linear,w: $(completion --scaling linear,w)"
[[ -z $(completion --shard "") ]] || fail "completion of --shard offers $(completion --shard "")"
lists=$(mktemp -d)
touch "$lists/scans.txt"
[[ $(cd "$lists" && completion --files-from sc) == scans.txt ]] ||
  fail "completion of --files-from sc: $(cd "$lists" && completion --files-from sc)"
rm -r "$lists"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
if ((${#missing_validators[@]} > 0)); then
  skip "every other check passed; not run, as missing: ${missing_validators[*]}"
fi
echo "every check passed"
