#!/bin/sh
# The README's shell examples (its "From the shell" block), run one after the
# other as they are written, in a scratch directory with a store of its own:
# each must succeed (`check` may also give its verdict "outside the rule",
# exit 1) and write the file its -o names.
#
#   tests/tools/readme_shell_examples.sh SOURCE_DIR KELVARION
set -eu

readme=$1/README.md
tool=$2
work=$(mktemp -d /tmp/kelvarion-readme-XXXXXX)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME="$work/data"
cd "$work"

# The block, without its comments (two spaces and a # end a line's command).
sed -n '/^## From the shell/,/^## /p' "$readme" |
  sed -n '/^```sh$/,/^```$/p' | sed '1d;$d' | sed -n '1,/^```$/p' | grep -v '^```' |
  sed 's/[[:space:]]\{2,\}#.*$//' > examples.sh
count=$(grep -c 'build/tools/kelvarion' examples.sh || true)
[ "$count" -ge 10 ] || { echo "README: found $count shell examples, expected the whole block"; exit 1; }

# The files the examples read: a seal description, a pen's strokes, a
# four-page contract and a scan of its first page.
"$tool" presets company --sample | grep -v '"description"' > my-seal.json
cat > strokes.json <<'EOF'
{"width": 400, "height": 150, "strokes": [[[20, 100], [60, 40], [100, 110], [160, 50]], [[200, 80]],
                                         [[230, 30, 0.5], [330, 120, 1]]]}
EOF
python3 - <<'EOF'
# A four-page A4 PDF with a line of text on each page.
objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
           b"<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R 9 0 R] /Count 4 >>"]
for page in range(4):
    content = b"BT /F1 14 Tf 72 760 Td (Contract, page %d) Tj ET" % (page + 1)
    objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents %d 0 R "
                   b"/Resources << /Font << /F1 11 0 R >> >> >>" % (len(objects) + 2))
    objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content))
objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
out = bytearray(b"%PDF-1.4\n")
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
xref = len(out)
out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
open("contract.pdf", "wb").write(bytes(out))
EOF
pdftoppm -jpeg -r 100 -f 1 -l 1 -singlefile contract.pdf scan

failed=0
while IFS= read -r line; do
  [ -n "$line" ] || continue
  command=$(printf '%s\n' "$line" | sed "s#^build/tools/kelvarion#\"\$tool\"#")
  status=0
  eval "$command" > stdout.txt 2> stderr.txt || status=$?
  allowed=0
  case $line in *" check "*) [ "$status" -eq 1 ] && allowed=1 ;; esac
  if [ "$status" -ne 0 ] && [ "$allowed" -eq 0 ]; then
    echo "FAILED (exit $status): $line"; sed 's/^/  /' stderr.txt; failed=1; continue
  fi
  output=$(printf '%s\n' "$line" | sed -n 's/.* -o \([^ ]*\).*/\1/p')
  if [ -n "$output" ] && [ ! -s "$output" ]; then
    echo "FAILED (no $output): $line"; failed=1
  fi
  case $line in *" list "*|*" presets"|*" fonts"|*" check "*)
    [ -s stdout.txt ] || { echo "FAILED (printed nothing): $line"; failed=1; } ;;
  esac
done < examples.sh
[ -d previews ] && [ -s previews/0.png ] || { echo "FAILED: template list wrote no preview"; failed=1; }
"$tool" template load 合同专用章 > /dev/null || { echo "FAILED: the renamed template is not found"; failed=1; }
[ "$failed" -eq 0 ] && echo "the README's $count shell examples work"
exit "$failed"
