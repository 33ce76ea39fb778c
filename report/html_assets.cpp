#include "report/html_assets.h"

namespace depcheck {

// Missing files are marked in words as well as in colour. The filter and the
// search hide lines by classes on <body>, so turning them on or off costs
// one change of style whatever the size of the tree. Closed <details> keep a
// large tree cheap: the browser lays out only what is open.
const char kHtmlStyle[] = R"css(
body { font: 14px/1.45 system-ui, sans-serif; margin: 1em 2em; color: #1c1c1c; background: #fff; }
h1 { font-size: 1.4em; margin: 0 0 .2em; }
h2 { font-size: 1.2em; margin: 1.2em 0 .4em; border-bottom: 1px solid #ccc; }
h3 { font-size: 1em; margin: 1em 0 .3em; }
summary h3 { display: inline; }
.made { color: #555; margin: 0 0 .6em; }
#controls { position: sticky; top: 0; background: #f4f4f4; padding: .4em .6em; border: 1px solid #ddd; z-index: 1; }
#controls input[type=search] { width: 16em; }
#note { color: #555; margin-left: .6em; }
.summary { border-collapse: collapse; }
.summary th { text-align: left; font-weight: 600; padding: .1em 1.2em .1em 0; }
.summary td { font-variant-numeric: tabular-nums; }
.summary .minor { font-size: .85em; color: #555; }
.summary .minor th { font-weight: 400; }
.bad { color: #b00020; font-weight: 700; }
code, samp, .missing a, .deeper > p > a { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 1em; unicode-bidi: isolate; white-space: pre-wrap; overflow-wrap: anywhere; }
a { color: #0b57a4; }
.tree, .tree ul { list-style: none; margin: 0; padding-left: 1.4em; }
.tree { padding-left: 0; }
.tree li { padding-left: 1.1em; }
.tree li:has(> details) { padding-left: 0; }
summary { cursor: pointer; }
.m { background: #fdecee; }
.m > em { color: #b00020; font-weight: 700; font-style: normal; }
.tree small { color: #555; font-size: .9em; }
.w > details > summary > small { color: #b00020; }
.tree strong { color: #8a4b00; }
.missing ol { margin: .3em 0; padding-left: 2.4em; }
.missing li::marker { color: #b00020; }
.deeper { margin-top: .8em; }
.deeper > p { margin: .2em 0; color: #555; }
.all-there { color: #2e7d32; font-weight: 600; }
.hit > code, .hit > details > summary > code { background: #fff1a6; }
.only-missing .tree li:not(.m):not(.w) { display: none; }
.searching .tree li:not(.hit):not(.path) { display: none; }
)css";

// Reads nothing but the page. The fragment can set the state the page opens
// in: "#missing-only", "#search=TEXT", or both joined by "&".
const char kHtmlScript[] = R"js(
(function () {
  'use strict';
  var body = document.body;
  var onlyMissing = document.getElementById('only-missing');
  var search = document.getElementById('search');
  var note = document.getElementById('note');
  var REVEAL = 500;
  var marked = [];
  var timer = 0;

  function openAround(element) {
    for (var e = element.parentElement; e; e = e.parentElement) {
      if (e.tagName === 'DETAILS') e.open = true;
    }
  }
  function reveal(items) {
    for (var i = 0; i < items.length && i < REVEAL; i++) openAround(items[i]);
  }
  function count(n, one, many) {
    return n.toLocaleString('en') + ' ' + (n === 1 ? one : many);
  }
  function showNote() {
    var parts = [];
    if (body.classList.contains('searching')) {
      parts.push(count(marked.hits, 'name matches', 'names match') +
                 (marked.hits > REVEAL ? ', the first ' + REVEAL + ' opened' : ''));
    }
    if (onlyMissing.checked) {
      parts.push(count(document.querySelectorAll('.tree li.m').length, 'missing file', 'missing files'));
    }
    note.textContent = parts.join('; ');
  }
  function setMissingOnly(on) {
    onlyMissing.checked = on;
    body.classList.toggle('only-missing', on);
    if (on) reveal(document.querySelectorAll('.tree li.m'));
    showNote();
  }
  function clearSearch() {
    for (var i = 0; i < marked.length; i++) marked[i].classList.remove('hit', 'path');
    marked = [];
    marked.hits = 0;
    body.classList.remove('searching');
  }
  function runSearch() {
    clearSearch();
    var text = search.value.trim().toLowerCase();
    if (text !== '') {
      var names = document.querySelectorAll('.tree code');
      var hits = [];
      for (var i = 0; i < names.length; i++) {
        if (names[i].textContent.toLowerCase().indexOf(text) >= 0) hits.push(names[i].closest('li'));
      }
      for (var h = 0; h < hits.length; h++) {
        hits[h].classList.add('hit');
        marked.push(hits[h]);
        var up = hits[h].parentElement.closest('li');
        while (up && !up.classList.contains('path')) {
          up.classList.add('path');
          marked.push(up);
          up = up.parentElement.closest('li');
        }
      }
      marked.hits = hits.length;
      body.classList.add('searching');
      reveal(hits);
    }
    showNote();
  }
  function setAll(open) {
    var all = document.querySelectorAll('.tree details');
    for (var i = 0; i < all.length; i++) all[i].open = open;
  }
  function readFragment() {
    var fragment = location.hash.slice(1);
    var target = fragment && document.getElementById(fragment);
    if (target) {
      openAround(target);
      target.scrollIntoView();
      return;
    }
    var parts = fragment.split('&');
    for (var i = 0; i < parts.length; i++) {
      if (parts[i] === 'missing-only') setMissingOnly(true);
      if (parts[i].indexOf('search=') === 0) {
        var text = parts[i].slice(7).replace(/\+/g, ' ');
        try {
          text = decodeURIComponent(text);
        } catch (error) {
          /* a stray '%': the text as it stands */
        }
        search.value = text;
        runSearch();
      }
    }
  }

  onlyMissing.addEventListener('change', function () { setMissingOnly(onlyMissing.checked); });
  search.addEventListener('input', function () {
    clearTimeout(timer);
    timer = setTimeout(runSearch, 150);
  });
  document.getElementById('expand').addEventListener('click', function () { setAll(true); });
  document.getElementById('collapse').addEventListener('click', function () { setAll(false); });
  window.addEventListener('hashchange', readFragment);
  document.getElementById('controls').hidden = false;
  marked.hits = 0;
  readFragment();
}());
)js";

}  // namespace depcheck
