// The page's stylesheet and script: small, served by kxweb itself, nothing fetched
// from elsewhere. The colours are the board's PC palette on black.
#include "kxweb/views.h"

const char* const pageStyle = R"CSS(
:root { color-scheme: dark; }
body { margin: 0; background: #000; color: #aaa; font: 15px/1.4 "DejaVu Sans Mono", monospace; }
header { background: #0000aa; color: #fff; padding: .4em 1em; }
h1 { font-size: 1.2em; margin: 0; }
main { display: grid; grid-template-columns: repeat(auto-fit, minmax(min(100%, 30em), 1fr));
       gap: 1em; padding: 1em; }
section { border: 1px solid #0000aa; padding: .5em .8em; overflow-x: auto; }
h2 { color: #5555ff; font-size: 1em; margin: 0 0 .5em; }
table { border-collapse: collapse; width: 100%; }
th { color: #55ffff; text-align: left; font-weight: normal; padding: .1em .4em; }
td { padding: .1em .4em; white-space: nowrap; }
tr.on td { color: #fff; }
tr.off td { color: #00aaaa; }
td.node { color: #00aa00; }
td[data-figure], tfoot td { color: #fff; text-align: right; }
.count, .sum { margin: 0 0 .4em; }
.in-use, [data-figure] { color: #ffff55; }
.none { color: #ff5555; }
svg.chart { width: 100%; height: auto; max-width: 40em; display: block; margin: .4em 0; }
svg.chart text { fill: #aaa; font: 11px monospace; }
svg.chart text.figure { fill: #fff; }
svg.chart rect.bar { fill: #00aaaa; }
svg.chart rect.bar.marked { fill: #ffff55; }
select, button { background: #000; color: #fff; border: 1px solid #5555ff; font: inherit; }
@media (max-width: 30em) {
  body { font-size: 13px; }
  main { padding: .4em; gap: .5em; }
  section { padding: .4em; }
  th, td { padding: .1em .25em; }
}
)CSS";

// The names must match sectionName() and the ids in the page, since each is both the event
// listened for and the selector of the box to fill. The busy hours are not among them: their
// select submits its form instead, and it is wired before the EventSource test so that it works in
// a browser without live events.
const char* const pageScript = R"JS("use strict";
// Live views: each event names a section and brings its new HTML, made and
// escaped by the server.
(function () {
  var sel = document.querySelector("#busy select");
  if (sel) sel.addEventListener("change", function () { sel.form.submit(); });
  if (!window.EventSource) return;
  var names = ["nodes", "today", "week", "callers", "age", "horo"];
  var source = new EventSource("events");
  names.forEach(function (name) {
    source.addEventListener(name, function (e) {
      var box = document.querySelector("#" + name + " .body");
      if (!box) return;
      var view = JSON.parse(e.data);
      box.innerHTML = view.html;
      document.body.setAttribute("data-live-" + name, String(view.version));
    });
  });
})();
)JS";
