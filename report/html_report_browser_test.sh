#!/usr/bin/env bash
# html_report_browser_test.sh TOOL MAKE_TREES EXAMPLE_MODEL CHROMIUM
# Writes HTML reports (the bundled example, a tree of hostile names, a tree
# of 100,001 files, a model naming 20,000 files), opens each in headless Chromium after its script ran,
# and checks the page the browser built: every file listed, the missing ones
# marked, the list of the missing files saying where each was looked for and
# what it probably meant, what the "missing only" filter and the search hide,
# hostile names shown as text with nothing run from them, and no request for
# anything.
#
# The checks read the page through two probe scripts put into a copy of it:
# one at the top that records every request the page's Content-Security-
# Policy blocks (it allows nothing but the inline style and script, so any
# request is one) and every call of alert(), one at the end, after the
# page's own script, that writes what it finds into a <pre id="probe">.
set -uo pipefail
tool=$1
make_trees=$2
example=$3
chromium=$4
failures=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

browser_flags=(--headless --disable-gpu --no-first-run --disable-background-networking
  --disable-component-update --disable-sync --hide-scrollbars)
[ "$(id -u)" -eq 0 ] && browser_flags+=(--no-sandbox)

# dump_dom PAGE FRAGMENT: the page's DOM after its script ran.
dump_dom() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  timeout 120 "$chromium" "${browser_flags[@]}" --user-data-dir="$profile" \
    --virtual-time-budget=10000 --dump-dom "file://$1$2" 2>/dev/null
}

early_probe="<script>window.probeRequests = []; window.probeAlerts = 0;
window.alert = function () { window.probeAlerts++; };
document.addEventListener('securitypolicyviolation', function (e) {
  window.probeRequests.push(e.blockedURI + ' ' + e.violatedDirective); });</script>"

late_probe=$(
  cat <<'PROBE'
<script>setTimeout(function () {
  var items = document.querySelectorAll('.tree li');
  var shown = function (e) { return getComputedStyle(e).display !== 'none'; };
  var count = {files: 0, groups: 0, missing: 0, marked: 0, ways: 0, shownMissing: 0,
               shownWays: 0, shownOthers: 0, hits: 0, shownHits: 0, shownOthersInSearch: 0};
  for (var i = 0; i < items.length; i++) {
    var li = items[i];
    var m = li.classList.contains('m');
    var w = li.classList.contains('w');
    if (li.classList.contains('group')) count.groups++; else count.files++;
    if (m) count.missing++;
    if (m && li.textContent.indexOf('DOES NOT EXIST!') >= 0) count.marked++;
    if (w) count.ways++;
    if (li.classList.contains('hit')) { count.hits++; if (shown(li)) count.shownHits++; }
    if (!shown(li)) continue;
    if (m) count.shownMissing++; else if (w) count.shownWays++; else count.shownOthers++;
    if (!li.classList.contains('hit') && !li.classList.contains('path')) count.shownOthersInSearch++;
  }
  var names = {};
  var codes = document.querySelectorAll('code');
  for (var c = 0; c < codes.length; c++) {
    names[codes[c].textContent] = codes[c].getAttribute('data-hex') || '';
  }
  var lines = [];
  for (var key in count) lines.push(key + '=' + count[key]);
  lines.push('bodyClass=' + document.body.className);
  lines.push('controlsHidden=' + document.getElementById('controls').hidden);
  lines.push('title=' + document.title);
  lines.push('elements=' + ['img', 'svg', 'iframe', 'b'].map(function (t) {
    return t + ':' + document.getElementsByTagName(t).length; }).join(','));
  lines.push('scripts=' + document.scripts.length);
  lines.push('requests=' + window.probeRequests.length + ' ' + window.probeRequests.join(' '));
  lines.push('resources=' + performance.getEntriesByType('resource').length);
  lines.push('alerts=' + window.probeAlerts);
  lines.push('note=' + document.getElementById('note').textContent);
  for (var n in names) lines.push('name=' + n + (names[n] ? ' hex=' + names[n] : ''));
  var listed = document.querySelectorAll('.missing li');
  count.listedLookedFor = 0;
  for (var l = 0; l < listed.length; l++) {
    var line = listed[l].textContent.replace(/\n/g, ' ');
    if (line.indexOf(' looked for as ') > 0) count.listedLookedFor++;
    if (l < 50) lines.push('listed=' + line);
  }
  lines.push('listedLookedFor=' + count.listedLookedFor);
  var pre = document.createElement('pre');
  pre.id = 'probe';
  pre.textContent = '\n' + lines.join('\n') + '\n';
  document.body.appendChild(pre);
}, 0);</script>
PROBE
)

# probed PAGE: a copy of the page with both probes in it.
probed() {
  local copy=${1%.html}.probed.html
  EARLY=$early_probe LATE=$late_probe awk '
    $0 == "</body>" { print ENVIRON["LATE"] }
    { print }
    $0 == "<head>" { print ENVIRON["EARLY"] }
  ' "$1" >"$copy"
  echo "$copy"
}

# probe PAGE FRAGMENT: the probe's lines for the page opened at FRAGMENT.
probe() {
  dump_dom "$(probed "$1")" "$2" | sed -n '/<pre id="probe">/,/<\/pre>/p' | sed '1d;$d' |
    sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&amp;/\&/g'
}

# value LINES KEY
value() { printf '%s\n' "$1" | sed -n "s/^$2=//p" | head -n 1; }

expect() {
  local label=$1 got=$2 wanted=$3
  [ "$got" = "$wanted" ] || fail "$label: got '$got', wanted '$wanted'"
}

# check_page NAME PAGE JSON: the checks every page must pass; JSON is the
# same run's JSON report, which gives the files and the missing ones. The
# probe of the page opened plainly is left in $plain.
check_page() {
  local name=$1 page=$2 json=$3
  local files missing
  files=$(grep -c '^        {$' "$json")
  missing=$(grep -c '"exists": false' "$json")
  plain=$(probe "$page" "")
  [ -n "$plain" ] || { fail "$name: the browser gave no page"; return; }
  expect "$name: files listed" "$(value "$plain" files)" "$files"
  expect "$name: missing files" "$(value "$plain" missing)" "$missing"
  expect "$name: missing files marked in words" "$(value "$plain" marked)" "$missing"
  expect "$name: the script ran and showed the controls" "$(value "$plain" controlsHidden)" false
  expect "$name: requests" "$(value "$plain" requests)" "0 "
  expect "$name: resources loaded" "$(value "$plain" resources)" 0
  expect "$name: alerts" "$(value "$plain" alerts)" 0
  expect "$name: scripts (the page's and the probes)" "$(value "$plain" scripts)" 3
  expect "$name: elements from names" "$(value "$plain" elements)" "img:0,svg:0,iframe:0,b:0"
  expect "$name: everything shown without a filter" "$(value "$plain" shownMissing)" "$missing"
  # The list of the missing files says where each was looked for, and not
  # that it is not found: that goes without saying.
  if [ "$missing" -gt 0 ]; then
    expect "$name: every missing file listed with where it was looked for" \
      "$(value "$plain" listedLookedFor)" "$missing"
  fi
  if printf '%s\n' "$plain" | grep -q '^listed=.*not found'; then
    fail "$name: the list of the missing files says 'not found'"
  fi

  local only
  only=$(probe "$page" "#missing-only")
  expect "$name: #missing-only sets the filter" "$(value "$only" bodyClass)" only-missing
  expect "$name: missing only: missing files shown" "$(value "$only" shownMissing)" "$missing"
  expect "$name: missing only: models on the way shown" "$(value "$only" shownWays)" \
    "$(value "$only" ways)"
  expect "$name: missing only: other files hidden" "$(value "$only" shownOthers)" 0

  # The page holds no address and loads nothing, besides what names say.
  local text
  text=$(sed -e 's/<code[^>]*>[^<]*<\/code>//g' -e 's/<samp[^>]*>[^<]*<\/samp>//g' \
    -e 's/<a href=[^>]*>[^<]*<\/a>//g' \
    -e 's/<title>.*<\/title>//' "$page")
  for piece in 'http:' 'https:' '//' 'src=' 'url(' '<link' '<img' '<iframe'; do
    if grep -qF -- "$piece" <<<"$text"; then fail "$name: the page holds '$piece'"; fi
  done
  grep -qF "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'\">" "$page" ||
    fail "$name: no Content-Security-Policy"
}

# The probe sees requests: a page that asks for an image is caught.
control=$work/control.html
printf '%s\n' '<!DOCTYPE html>' '<html>' '<head>' \
  "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'unsafe-inline'\">" \
  '</head>' '<body>' '<div id="controls"></div><span id="note"></span><img src="x.png">' \
  '</body>' '</html>' >"$control"
control_probe=$(probe "$control" "")
case $(value "$control_probe" requests) in
  1\ *) ;;
  *) fail "the probe does not see a blocked request: '$(value "$control_probe" requests)'" ;;
esac

"$make_trees" "$work/trees" || { echo "FAIL: cannot write the test trees"; exit 1; }

report() {  # report MODEL NAME: writes NAME.html and NAME.json
  "$tool" --format html -o "$work/$2.html" "$1" || fail "$2: the HTML report failed"
  "$tool" --format json -o "$work/$2.json" "$1" || fail "$2: the JSON report failed"
}

report "$example" example
check_page example "$work/example.html" "$work/example.json"
# Each line of the list: where the file was looked for (the names resolve
# from the example's folder), and the best hint when there is one.
folder=$(dirname "$example")
printf '%s\n' "$plain" | grep -qF "listed=sail.mip looked for as $folder/sail.mip; level 1, named by" ||
  fail "example: the list does not say where sail.mip was looked for"
printf '%s\n' "$plain" |
  grep -qF "listed=gun.vxm looked for as $folder/gun.vxm; probably meant $folder/hub.vxm (similar name); level 2" ||
  fail "example: the list does not show gun.vxm's hint: $(printf '%s\n' "$plain" | grep '^listed=gun')"
found=$(probe "$work/example.html" "#search=bolt")
expect "example: #search=bolt finds one name" "$(value "$found" hits)" 1
expect "example: the hit is shown" "$(value "$found" shownHits)" 1
expect "example: only the hit and the way to it are shown" \
  "$(value "$found" shownOthersInSearch)" 0
expect "example: the search says what it found" "$(value "$found" note)" "1 name matches"
odd=$(probe "$work/example.html" "#search=hull%2&missing-only")
expect "example: a stray % is searched for as it stands" "$(value "$odd" note)" \
  "0 names match; 2 missing files"
both=$(probe "$work/example.html" "#missing-only&search=gun")
expect "example: filter and search together" "$(value "$both" bodyClass)" "only-missing searching"
expect "example: filter and search: the missing gun" "$(value "$both" shownMissing)" 1

# A sub-model in a folder of its own names a texture as if names resolved
# from its folder: the list says where it was looked for and where it is.
report "$work/trees/hints/knight.vxm" hints
check_page hints "$work/hints.html" "$work/hints.json"
printf '%s\n' "$plain" | grep -qF "listed=textures\\gem_shine.mip looked for as $work/trees/hints/textures/gem_shine.mip; probably meant $work/trees/hints/Props/Textures/gem_shine.mip (other folder); level 2, named by" ||
  fail "hints: the list does not show where gem_shine.mip was looked for and found: $(printf '%s\n' "$plain" | grep '^listed=')"

report "$work/trees/hostile/hostile.vxm" hostile
check_page hostile "$work/hostile.html" "$work/hostile.json"
hostile=$plain
expect "hostile: the title" "$(value "$hostile" title)" "depcheck: $work/trees/hostile/hostile.vxm"
for name in '<img src=x onerror=alert(1)>.mip' "\"><svg onload=document.title='pwned'>.mip" \
  "'><script>document.title='pwned'</script>.mip" '<b onmouseover=alert(1)>bold</b>.mip'; do
  printf '%s\n' "$hostile" | grep -qxF "name=$name" || fail "hostile: '$name' is not shown as text"
done
printf '%s\n' "$hostile" | grep -qxF $'name=caf\xef\xbf\xbd.mip hex=636166e92e6d6970' ||
  fail "hostile: the name that is not UTF-8 lost its bytes"

report "$work/trees/large/root.vxm" large
start=$(date +%s%N)
check_page large "$work/large.html" "$work/large.json"
echo "large: $(value "$plain" files) files; two loads with the probes took" \
  "$((($(date +%s%N) - start) / 1000000)) ms"
# The page grows like the JSON report (small pages carry the fixed style
# and script).
html_size=$(wc -c <"$work/large.html")
json_size=$(wc -c <"$work/large.json")
[ "$html_size" -le $((3 * json_size)) ] ||
  fail "large: the page is $html_size bytes, over 3 times the JSON report's $json_size"

report "$work/trees/flat/flat.vxm" flat
check_page flat "$work/flat.html" "$work/flat.json"
expect "flat: the files in groups" "$(value "$plain" groups)" 20

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all browser checks passed"
