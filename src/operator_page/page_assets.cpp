/*
 * Holds what a browser loads for the page as three constant strings: markup, style sheet and
 * script. The markup is a skeleton of mostly empty containers, which the script finds by id and
 * fills from the JSON of /api/state, while the style sheet colours the classes the script sets. An
 * id, class or JSON field renamed in one place must therefore be renamed in the others too. On
 * load the script asks /api/session whether to show the login form or the main view. From then on
 * a change event, a tick, a removal or an edit ends in refresh, which fetches the state again and
 * redraws from it.
 */
#include "operator_page/page_assets.h"

namespace infobot::operator_page {

// The login form, the main view and the header's buttons start hidden, so nothing but the bare
// header shows until /api/session has answered and start picks a view. The members-head row and
// the switches box must stay without child elements here: the script takes an empty one as the
// sign that it has yet to build it, and a placeholder would stop the captions or checkboxes from
// being made. The ids quotes-count and banned-count are put together in the script from the list's
// name plus "-count". Snapshot is a plain link, so its GET carries the cookie but no X-CSRF-Token
// header.
const std::string_view kIndexHtml = R"html(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>infobot: operator page</title>
<link rel="stylesheet" href="/app.css">
<script src="/app.js" defer></script>
</head>
<body>
<header>
  <h1>Form1</h1>
  <span id="connected" class="badge">…</span>
  <span id="room-title"></span>
  <span class="spacer"></span>
  <span id="live" class="badge">not live</span>
  <button id="save-now" type="button" hidden>Save</button>
  <button id="reload-settings" type="button" hidden>Reload settings</button>
  <a id="snapshot" href="/api/snapshot" download="infobot-data.tar" hidden>Download data files</a>
  <button id="logout" type="button" hidden>Log out</button>
</header>
<p id="message" role="status"></p>

<section id="login" hidden>
  <h2>Log in</h2>
  <form id="login-form">
    <label>Password <input id="login-password" type="password" autocomplete="current-password"></label>
    <button id="login-button" type="submit">Log in</button>
  </form>
  <p id="login-message" role="alert"></p>
</section>

<main id="main" hidden>
  <section id="members-section">
    <div class="toolbar">
      <label>Search handle or screen name <input id="search" type="search"></label>
      <button id="pager-prev" type="button">&lt; Previous</button>
      <span id="pager-info"></span>
      <button id="pager-next" type="button">Next &gt;</button>
    </div>
    <div class="table-wrap">
      <table id="members-table">
        <thead><tr id="members-head"></tr></thead>
        <tbody id="members"></tbody>
      </table>
    </div>
  </section>

  <section id="editor" hidden>
    <h2>Record editor: <span id="editor-title"></span></h2>
    <form id="editor-form">
      <div id="editor-cells" class="cells"></div>
      <button id="edit-save" type="submit">Write the changed cells</button>
      <button id="edit-cancel" type="button">Cancel</button>
    </form>
  </section>

  <div class="lower">
    <section id="counters-section">
      <h2>Counters</h2>
      <dl id="counters"></dl>
    </section>
    <section id="switches-section">
      <h2>Commands</h2>
      <div id="switches" class="switches"></div>
    </section>
    <section>
      <h2>Quotes: <span id="quotes-count"></span></h2>
      <ul id="quotes" class="entries"></ul>
    </section>
    <section>
      <h2>Banned: <span id="banned-count"></span></h2>
      <ul id="banned" class="entries"></ul>
    </section>
  </div>

  <div class="lower">
    <section id="people-section">
      <h2>People in the room: <span id="people-count"></span></h2>
      <ul id="people"></ul>
    </section>
    <section id="lines-section">
      <h2>The room's last lines</h2>
      <ol id="lines"></ol>
    </section>
  </div>
</main>
</body>
</html>
)html";

// The script shows and hides parts through the hidden attribute, which a display rule here would
// override, so section, main, button and the header's link are given none. The switches grid must
// keep three columns, because the script appends the labels row by row across the columns; with
// four, the fourth label, which begins the second row, would land in the first. The table's head
// stays in view because table-wrap has a height limit and scrolls. Cells are cut off at 18em, and
// the script puts the full text in each cell's title. The minimum height of the message line keeps
// the page from jumping when it empties.
const std::string_view kAppCss = R"css(
body { font: 14px/1.4 system-ui, sans-serif; margin: 0; background: #f4f4f4; color: #111; }
header { display: flex; gap: .6em; align-items: center; padding: .5em 1em; background: #1f3a5f; color: #fff; flex-wrap: wrap; }
header h1 { font-size: 1.2em; margin: 0; }
header a { color: #fff; }
.spacer { flex: 1; }
.badge { padding: .1em .5em; border-radius: .6em; background: #777; font-size: .85em; }
.badge.on { background: #2e7d32; }
.badge.off { background: #b71c1c; }
#message { margin: .4em 1em; min-height: 1.2em; }
#message.error, #login-message { color: #b71c1c; }
section { background: #fff; margin: .5em 1em; padding: .5em .8em; border: 1px solid #ccc; border-radius: 4px; }
h2 { font-size: 1em; margin: .2em 0 .4em; }
.toolbar { display: flex; gap: .6em; align-items: center; flex-wrap: wrap; margin-bottom: .4em; }
.table-wrap { overflow: auto; max-height: 24em; }
table { border-collapse: collapse; font-size: .9em; }
th, td { border: 1px solid #ddd; padding: .15em .4em; text-align: left; white-space: pre; max-width: 18em; overflow: hidden; text-overflow: ellipsis; vertical-align: top; }
th { background: #e8e8e8; position: sticky; top: 0; }
tbody tr:hover { background: #eef4ff; }
.lower { display: flex; flex-wrap: wrap; }
.lower section { flex: 1 1 14em; }
dl { display: grid; grid-template-columns: auto auto; gap: .1em 1em; margin: 0; }
dt { font-weight: bold; }
dd { margin: 0; }
.switches { display: grid; grid-template-columns: repeat(3, auto); gap: .1em 1em; }
.switches label { white-space: nowrap; }
.switches .number { display: inline-block; min-width: 1.6em; color: #555; text-align: right; margin-right: .2em; }
ul.entries { list-style: none; padding: 0; margin: 0; max-height: 16em; overflow: auto; }
ul.entries li { display: flex; justify-content: space-between; align-items: flex-start; gap: .5em; border-bottom: 1px solid #eee; white-space: pre-wrap; word-break: break-word; }
ul.entries li button { flex: none; white-space: nowrap; }
#people, #lines { max-height: 16em; overflow: auto; margin: 0; }
#lines li { white-space: pre-wrap; word-break: break-word; }
#lines .sender { font-weight: bold; margin-right: .3em; }
.cells { display: grid; grid-template-columns: auto 1fr; gap: .2em .6em; margin-bottom: .5em; }
.cells input { font-family: monospace; }
button { cursor: pointer; }
)css";

// One refresh runs at a time: calls during a fetch only set again, so three change events in that
// time cost one further fetch, which still sees the latest state. A 401 makes api show the login
// form and close the event stream; nulling events lets listen open a new one after the next login.
// The editor is outside render, so a refresh leaves typed text alone, and submitEdit sends the
// cells as opened beside the new ones. Text goes in through textContent, so markup in a chat line
// shows as characters. With offset 100, 37 rows and 137 matches, the pager reads 101 to 137 and
// Next is disabled.
const std::string_view kAppJs = R"js('use strict';
(function () {
  const PAGE = 100;
  let csrf = '';
  let offset = 0;
  let search = '';
  let state = null;
  let loading = false;
  let again = false;
  let events = null;
  let editing = null; // { row, shown }

  const $ = (id) => document.getElementById(id);

  function el(tag, text, cls) {
    const node = document.createElement(tag);
    if (text !== undefined && text !== null) node.textContent = String(text);
    if (cls) node.className = cls;
    return node;
  }

  function say(text, error) {
    const m = $('message');
    m.textContent = text || '';
    m.className = error ? 'error' : '';
  }

  async function api(method, path, body) {
    const options = { method: method, credentials: 'same-origin', headers: {} };
    if (method !== 'GET') {
      options.headers['X-CSRF-Token'] = csrf;
      options.headers['Content-Type'] = 'application/json';
      options.body = JSON.stringify(body === undefined ? {} : body);
    }
    const response = await fetch(path, options);
    let data = {};
    try { data = await response.json(); } catch (e) { data = {}; }
    if (response.status === 401) showLogin('');
    return { ok: response.ok, status: response.status, data: data };
  }

  function showLogin(text) {
    $('login').hidden = false;
    $('main').hidden = true;
    $('save-now').hidden = true;
    $('reload-settings').hidden = true;
    $('snapshot').hidden = true;
    $('logout').hidden = true;
    $('login-message').textContent = text || '';
    if (events) { events.close(); events = null; }
    $('live').textContent = 'not live';
    $('live').className = 'badge';
  }

  function showMain() {
    $('login').hidden = true;
    $('main').hidden = false;
    $('save-now').hidden = false;
    $('reload-settings').hidden = false;
    $('snapshot').hidden = false;
    $('logout').hidden = false;
    listen();
    refresh();
  }

  function listen() {
    if (events) return;
    events = new EventSource('/api/events');
    events.addEventListener('change', refresh);
    events.onopen = () => { $('live').textContent = 'live'; $('live').className = 'badge on'; };
    events.onerror = () => { $('live').textContent = 'reconnecting'; $('live').className = 'badge off'; };
  }

  async function refresh() {
    if (loading) { again = true; return; }
    loading = true;
    try {
      const query = '?offset=' + offset + '&limit=' + PAGE + '&search=' + encodeURIComponent(search);
      const r = await api('GET', '/api/state' + query);
      if (r.ok) { state = r.data; render(); }
      else if (r.status !== 401) say(r.data.error || ('error ' + r.status), true);
    } catch (e) {
      say('the bot does not answer', true);
    } finally {
      loading = false;
      if (again) { again = false; refresh(); }
    }
  }

  function render() {
    renderRoom();
    renderTable();
    renderCounters();
    renderSwitches();
    renderList('quotes', state.quotes);
    renderList('banned', state.banned);
  }

  function renderRoom() {
    const room = state.room;
    const c = $('connected');
    c.textContent = room.connected ? 'in the room' : 'not in the room';
    c.className = 'badge ' + (room.connected ? 'on' : 'off');
    $('room-title').textContent = room.title;
    const people = $('people');
    people.replaceChildren(...room.people.map((p) => el('li', p)));
    $('people-count').textContent = room.people.length;
    const lines = $('lines');
    lines.replaceChildren(...room.lines.map((line) => {
      const li = el('li');
      li.append(el('span', line.sender + ':', 'sender'), el('span', line.text));
      return li;
    }));
    lines.scrollTop = lines.scrollHeight;
  }

  function renderTable() {
    const head = $('members-head');
    if (!head.children.length) {
      head.append(el('th', '#'), el('th', ''));
      state.header.forEach((caption) => head.append(el('th', caption)));
    }
    const table = state.table;
    const body = $('members');
    body.replaceChildren(...table.rows.map((r) => {
      const tr = el('tr');
      tr.dataset.row = r.row;
      const edit = el('button', 'Edit', 'edit');
      edit.type = 'button';
      edit.addEventListener('click', () => openEditor(r.row, r.cells));
      const cell = el('td');
      cell.append(edit);
      tr.append(el('td', r.row + 1), cell);
      r.cells.forEach((text) => { const td = el('td', text); td.title = text; tr.append(td); });
      tr.addEventListener('dblclick', () => openEditor(r.row, r.cells));
      return tr;
    }));
    const first = table.matched ? table.offset + 1 : 0;
    const last = table.offset + table.rows.length;
    $('pager-info').textContent = 'rows ' + first + ' to ' + last + ' of ' + table.matched +
      (table.search ? ' found' : '') + ' (' + table.total + ' members)';
    $('pager-prev').disabled = table.offset === 0;
    $('pager-next').disabled = last >= table.matched;
  }

  function renderCounters() {
    const dl = $('counters');
    const items = [];
    state.counters.forEach((c) => {
      const dd = el('dd', c.value);
      dd.id = 'counter-' + c.name;
      items.push(el('dt', c.caption), dd);
    });
    dl.replaceChildren(...items);
  }

  function renderSwitches() {
    const box = $('switches');
    const byNumber = {};
    state.switches.forEach((s) => { byNumber[s.number] = s; });
    if (!box.children.length) {
      // Row by row, so the grid shows the frame's three columns.
      const columns = state.switch_columns;
      for (let row = 0; row < columns[0].length; ++row) {
        columns.forEach((column) => {
          const s = byNumber[column[row]];
          const label = el('label');
          const input = el('input');
          input.type = 'checkbox';
          input.id = 'switch-' + s.number;
          input.addEventListener('change', () => tick(s.number, input.checked));
          label.append(input, el('span', s.number, 'number'), el('span', s.caption));
          box.append(label);
        });
      }
    }
    state.switches.forEach((s) => { $('switch-' + s.number).checked = s.ticked; });
  }

  function renderList(name, entries) {
    const ul = $(name);
    ul.replaceChildren(...entries.map((text, position) => {
      const li = el('li');
      const remove = el('button', 'Remove', 'remove');
      remove.type = 'button';
      remove.addEventListener('click', () => removeEntry(name, position, text));
      li.append(el('span', text), remove);
      return li;
    }));
    $(name + '-count').textContent = entries.length;
  }

  async function tick(number, ticked) {
    const r = await api('POST', '/api/switch', { number: number, ticked: ticked });
    say(r.ok ? 'switch ' + number + (ticked ? ' ticked' : ' unticked') : r.data.error, !r.ok);
    refresh();
  }

  async function removeEntry(list, position, text) {
    const r = await api('POST', '/api/remove', { list: list, position: position, text: text });
    say(r.ok ? 'removed from the ' + list + ' list' : r.data.error, !r.ok);
    refresh();
  }

  function openEditor(row, cells) {
    editing = { row: row, shown: cells.slice() };
    const box = $('editor-cells');
    box.replaceChildren();
    state.columns.forEach((q, i) => {
      const input = el('input');
      input.id = 'cell-' + i;
      input.value = cells[i];
      const label = el('label', q.prompt);
      label.htmlFor = input.id;
      box.append(label, input);
    });
    $('editor-title').textContent = cells[0];
    $('editor').hidden = false;
    $('cell-0').focus();
  }

  function closeEditor() {
    editing = null;
    $('editor').hidden = true;
  }

  async function submitEdit(event) {
    event.preventDefault();
    if (!editing) return;
    const cells = editing.shown.map((_, i) => $('cell-' + i).value);
    const r = await api('POST', '/api/edit', { row: editing.row, shown: editing.shown, cells: cells });
    if (r.ok) {
      say(r.data.journaled === false ? 'written, but the journal could not be written: see the log'
                                     : 'the row is written', r.data.journaled === false);
    } else {
      say(r.data.error || ('error ' + r.status), true);
    }
    closeEditor();
    refresh();
  }

  async function login(event) {
    event.preventDefault();
    const r = await api('POST', '/api/login', { password: $('login-password').value });
    $('login-password').value = '';
    if (r.ok) { csrf = r.data.csrf; say(''); showMain(); }
    else showLogin(r.data.error || ('error ' + r.status));
  }

  async function start() {
    $('login-form').addEventListener('submit', login);
    $('editor-form').addEventListener('submit', submitEdit);
    $('edit-cancel').addEventListener('click', closeEditor);
    $('logout').addEventListener('click', async () => { await api('POST', '/api/logout'); csrf = ''; showLogin(''); });
    $('reload-settings').addEventListener('click', async () => {
      const r = await api('POST', '/api/reload');
      say(r.ok ? r.data.report.join(' ') : r.data.error, !r.ok);
    });
    $('save-now').addEventListener('click', async () => {
      const r = await api('POST', '/api/save');
      say(r.ok ? 'the data files are saved' : r.data.error, !r.ok);
    });
    $('pager-prev').addEventListener('click', () => { offset = Math.max(0, offset - PAGE); refresh(); });
    $('pager-next').addEventListener('click', () => { offset += PAGE; refresh(); });
    let timer = null;
    $('search').addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => { search = $('search').value; offset = 0; refresh(); }, 200);
    });
    const r = await api('GET', '/api/session');
    if (r.ok && r.data.logged_in) { csrf = r.data.csrf; showMain(); } else showLogin('');
  }

  document.addEventListener('DOMContentLoaded', start);
})();
)js";

}  // namespace infobot::operator_page
