// The seal designer's page: the fields of a seal grouped as a user thinks
// of them, a live preview drawn by the server (the library's SVG at true
// size, with the layout check's findings on it), downloads and the template
// store. Every request carries the token the page was served with; the
// server answers errors as {error, field}, shown beside the field named.
'use strict';

const designer = (() => {
  const token = document.querySelector('meta[name="kelvarion-token"]').content;
  const svgNs = 'http://www.w3.org/2000/svg';
  const $ = (selector, root = document) => root.querySelector(selector);
  const $$ = (selector, root = document) => Array.from(root.querySelectorAll(selector));

  // Which group each measurement of the library's table is shown in.
  const groupOf = (name) => {
    if (name === 'width' || name === 'height') return 'size';
    if (/^(border|innerBorder)/.test(name)) return 'border';
    if (/^(emblem|bar)/.test(name)) return 'emblem';
    const text = /^(text[123]|sequence)/.exec(name);
    return text ? text[1] : 'size';
  };

  const state = {
    catalogue: null,
    seal: {},           // every field of the seal, as the server sends it
    preset: '',         // the preset whose named fields fill the texts
    presetFields: {},
    sending: false,     // a preview is on its way
    again: false,       // a change came while it was
    previewUrl: null,
    generation: 0,      // counts previews answered, for the tests
    lastSvg: '',
    layout: null,
    size: {width: 0, height: 0},
  };

  class RequestError extends Error {
    constructor(status, message, field) {
      super(message);
      this.status = status;
      this.field = field || '';
    }
  }

  async function request(path, body, {raw = false, bytes = null, type = 'application/json'} = {}) {
    const init = {method: 'GET', headers: {'X-Kelvarion-Token': token}, cache: 'no-store'};
    if (body !== undefined || bytes !== null) {
      init.method = 'POST';
      init.headers['Content-Type'] = type;
      init.body = bytes !== null ? bytes : JSON.stringify(body);
    }
    const response = await fetch(path, init);
    if (!response.ok) {
      let message = response.statusText;
      let field = '';
      try {
        const answer = await response.json();
        message = answer.error || message;
        field = answer.field || '';
      } catch (ignored) { /* not JSON */ }
      throw new RequestError(response.status, message, field);
    }
    return raw ? response : response.json();
  }

  // --- Messages beside fields -------------------------------------------

  function messageSlot(field) {
    return $(`.message[data-for="${CSS.escape(field)}"]`);
  }

  function clearMessages(kind) {
    for (const slot of $$(`.message.${kind}`)) {
      slot.textContent = '';
      slot.classList.remove(kind);
    }
    for (const input of $$(`[aria-invalid="true"].${kind}`)) {
      input.removeAttribute('aria-invalid');
      input.classList.remove(kind);
    }
  }

  // Shows `message` beside the field (or under the preview when the page
  // has no such field); kind: "error" (the request was refused) or
  // "finding" (the layout check's).
  function showMessage(field, message, kind) {
    const slot = (field && messageSlot(field)) || $('#request-error');
    if (slot.classList.contains(kind) && slot.textContent) {
      if (!slot.textContent.includes(message)) slot.textContent += ' ' + message;
    } else {
      slot.textContent = message;
    }
    slot.classList.add(kind);
    const input = field && $(`[name="${CSS.escape(field)}"]`);
    if (input) {
      input.setAttribute('aria-invalid', 'true');
      input.classList.add(kind);
    }
  }

  function status(text) {
    $('#status').textContent = text;
  }

  // --- The form ------------------------------------------------------------

  function labelled(text, input, help) {
    const label = document.createElement('label');
    label.append(text + ' ', input);
    if (help) label.title = help;
    const slot = document.createElement('span');
    slot.className = 'message';
    slot.dataset.for = input.name;
    const wrap = document.createElement('div');
    wrap.className = 'field';
    wrap.append(label, slot);
    return wrap;
  }

  function numberInput(name, kind, step) {
    const input = document.createElement('input');
    input.type = 'number';
    input.name = name;
    input.step = step;
    input.dataset.kind = kind;
    if (kind === 'size') input.min = '0';
    return input;
  }

  function buildForm(catalogue) {
    for (const text of ['text1', 'text2', 'text3', 'sequence']) {
      const group = $(`.text-group[data-text="${text}"]`);
      const input = document.createElement('input');
      input.name = text;
      input.maxLength = 1000;
      group.append(labelled('Text', input));
      const face = document.createElement('input');
      face.name = text + 'Face';
      face.setAttribute('list', 'faces');
      face.placeholder = 'the seal\'s face';
      group.append(labelled('Face', face));
      const weight = numberInput(text + 'Weight', 'whole', '100');
      weight.min = '-1';
      weight.max = '1000';
      weight.placeholder = 'the shape\'s own';
      group.append(labelled('Weight (400 regular, 700 bold)', weight));
      const box = document.createElement('div');
      box.className = 'measurements';
      box.dataset.group = text;
      group.append(box);
    }
    const face = document.createElement('input');
    face.name = 'face';
    face.setAttribute('list', 'faces');
    $('[data-group="size"]').before(labelled('Face of every text', face));

    const units = {1: 'mm', 2: 'mm', 3: '°'};
    const added = [
      {name: 'innerBorderWidth', kind: 1, help: 'line width of the inner border, mm (0: the border\'s)'},
      {name: 'sequenceCharWidth', kind: 1, help: 'character width of the sequence number, mm'},
      {name: 'sequenceCharHeight', kind: 1, help: 'character height of the sequence number, mm'},
      {name: 'sequenceOffset', kind: 2, help: 'position of the sequence number, mm'},
    ];
    for (const m of catalogue.measurements.concat(added)) {
      const input = numberInput(m.name, m.kind === 1 ? 'size' : 'number', m.kind === 3 ? '1' : '0.1');
      const box = $(`.measurements[data-group="${groupOf(m.name)}"]`);
      const label = m.help.replace(/, (mm|degrees).*$/, '').replace(/^./, (c) => c.toUpperCase());
      box.append(labelled(`${label} (${units[m.kind] || ''})`, input, m.help));
    }

    const faces = $('#faces');
    for (const f of catalogue.faces) {
      const option = document.createElement('option');
      option.value = f.face;
      option.label = f.replaced ? `${f.face} (drawn with ${f.family})` : f.family;
      faces.append(option);
    }
    const presets = $('#preset');
    for (const p of catalogue.presets) presets.append(new Option(`${p.name}: ${p.description}`, p.name));
    const rules = $('#rule');
    for (const r of catalogue.rules) rules.append(new Option(r, r));
    if (catalogue.signing) {
      $('#sign-label').hidden = false;
      $('#signer').textContent = catalogue.signer;
    }
  }

  function showSeal(seal) {
    state.seal = Object.assign({}, seal);
    for (const input of $$('#fields [name]')) {
      if (!(input.name in seal)) continue;
      const value = seal[input.name];
      if (input.type === 'number' && input.dataset.kind === 'whole' && input.name.endsWith('Weight') && value === 0) {
        input.value = '';
      } else if (input.type === 'color') {
        input.value = value.toLowerCase();
      } else {
        input.value = value;
      }
    }
    const emblem = $('#emblem');
    if (![...emblem.options].some((o) => o.value === seal.emblem)) {
      emblem.append(new Option(`picture ${seal.emblem.slice(8)}`, seal.emblem));
    }
    emblem.value = seal.emblem;
  }

  // The value of a field as the seal takes it; a RequestError for what is
  // no number.
  function fieldValue(input) {
    if (input.type === 'number') {
      if (input.value === '') {
        if (input.name.endsWith('Weight')) return 0;
        throw new RequestError(400, `${input.name}: a number is wanted`, input.name);
      }
      const number = Number(input.value);
      if (!Number.isFinite(number)) throw new RequestError(400, `${input.name}: a number is wanted`, input.name);
      return number;
    }
    if (input.name === 'shape') return Number(input.value);
    if (input.type === 'color') return input.value.toUpperCase();
    return input.value;
  }

  function readForm() {
    const seal = Object.assign({}, state.seal);
    clearMessages('error');
    let bad = null;
    for (const input of $$('#fields [name]')) {
      if (!(input.name in seal)) continue;
      try {
        seal[input.name] = fieldValue(input);
      } catch (error) {
        showMessage(error.field, error.message, 'error');
        bad = bad || error;
      }
    }
    if (bad) throw bad;
    return seal;
  }

  function presetRequest() {
    if (!state.preset) return undefined;
    const fields = {};
    for (const input of $$('#preset-fields input')) {
      if (input.value !== '') fields[input.dataset.field] = input.value;
    }
    return {name: state.preset, fields};
  }

  function showPresetFields(name) {
    const box = $('#preset-fields');
    box.replaceChildren();
    const preset = state.catalogue.presets.find((p) => p.name === name);
    $('#preset-description').textContent = preset ? preset.clause : '';
    if (!preset) return;
    for (const f of preset.fields) {
      const input = document.createElement('input');
      input.name = `preset.${f.name}`;
      input.dataset.field = f.name;
      input.placeholder = f.sample;
      const wrap = labelled(f.name + (f.optional ? ' (optional)' : ''), input, f.help);
      $('.message', wrap).dataset.for = f.name;
      box.append(wrap);
    }
    if (preset.rule) $('#rule').value = preset.rule;
  }

  async function choosePreset(name, samples) {
    state.preset = name;
    showPresetFields(name);
    if (!name) return;
    try {
      const answer = await request('/api/preset', {preset: name, samples, fields: {}});
      showSeal(answer.seal);
      if (samples) {
        const preset = state.catalogue.presets.find((p) => p.name === name);
        for (const f of preset.fields) $(`#preset-fields [data-field="${CSS.escape(f.name)}"]`).value = f.sample;
      }
      schedulePreview();
    } catch (error) {
      showMessage(error.field || 'preset', error.message, 'error');
    }
  }

  // --- The preview ------------------------------------------------------------

  // Changes while a preview is on its way are sent together once it is
  // back: the newest state always wins, and the server is never asked
  // for previews no one will see.
  function schedulePreview() {
    if (state.sending) {
      state.again = true;
      return;
    }
    preview();
  }

  async function preview() {
    let seal;
    try {
      seal = readForm();
    } catch (error) {
      return;
    }
    state.sending = true;
    state.again = false;
    try {
      const answer = await request('/api/preview', {seal, preset: presetRequest()});
      state.seal = seal;
      for (const [key, value] of Object.entries(answer.texts)) {
        state.seal[key] = value;
        const input = $(`#fields [name="${key}"]`);
        if (input) input.value = value;
      }
      showPreview(answer);
    } catch (error) {
      showMessage(error.field, error.message, 'error');
      status('the seal cannot be drawn: ' + error.message);
    } finally {
      state.sending = false;
      state.generation += 1;
      document.body.dataset.previews = String(state.generation);
      if (state.again) preview();
    }
  }

  function showPreview(answer) {
    state.lastSvg = answer.svg;
    state.layout = answer.layout;
    state.size = {width: answer.width, height: answer.height};
    const url = URL.createObjectURL(new Blob([answer.svg], {type: 'image/svg+xml'}));
    const img = $('#seal');
    img.src = url;
    if (state.previewUrl) URL.revokeObjectURL(state.previewUrl);
    state.previewUrl = url;
    layOut();
    clearMessages('finding');
    showFindings(answer.findings);
    $('#seal-size').textContent = `${answer.width.toFixed(2)} × ${answer.height.toFixed(2)} mm`;
    $('#timing').textContent = `drawn in ${answer.ms.toFixed(1)} ms`;
    status(answer.notice || (answer.findings.length ? `${answer.findings.length} layout finding(s)` : 'ready'));
  }

  // The seal, its rulers and the findings' overlay at the zoom chosen;
  // 1 is true size (a CSS millimetre).
  function layOut() {
    const zoom = Number($('#zoom').value);
    const {width, height} = state.size;
    const box = $('#seal-box');
    box.style.width = `${width * zoom}mm`;
    box.style.height = `${height * zoom}mm`;
    drawRuler($('#ruler-top'), width, zoom, true);
    drawRuler($('#ruler-left'), height, zoom, false);
    const overlay = $('#findings-overlay');
    if (state.layout) overlay.setAttribute('viewBox', `0 0 ${state.layout.width} ${state.layout.height}`);
  }

  function svgElement(name, attributes) {
    const element = document.createElementNS(svgNs, name);
    for (const [key, value] of Object.entries(attributes)) element.setAttribute(key, String(value));
    return element;
  }

  // A ruler in millimetres: a tick each millimetre, longer each five, a
  // number each ten.
  function drawRuler(svg, length, zoom, across) {
    svg.replaceChildren();
    const extent = Math.ceil(length);
    const side = 6;
    svg.style.width = across ? `${extent * zoom}mm` : `${side}mm`;
    svg.style.height = across ? `${side}mm` : `${extent * zoom}mm`;
    svg.setAttribute('viewBox', across ? `0 0 ${extent * zoom} ${side}` : `0 0 ${side} ${extent * zoom}`);
    for (let mm = 0; mm <= extent; mm += 1) {
      const at = mm * zoom;
      const tick = mm % 10 === 0 ? 3.5 : mm % 5 === 0 ? 2.5 : 1.5;
      if (zoom === 1 && mm % 5 !== 0 && mm % 10 !== 0 && extent > 60) continue;
      svg.append(svgElement('line', across
        ? {x1: at, y1: side, x2: at, y2: side - tick, class: 'tick'}
        : {x1: side, y1: at, x2: side - tick, y2: at, class: 'tick'}));
      if (mm % 10 === 0) {
        const label = svgElement('text', across ? {x: at + 0.4, y: 2.2, class: 'tick-label'} : {x: 0.3, y: at + 2.2, class: 'tick-label'});
        label.textContent = String(mm);
        svg.append(label);
      }
    }
  }

  // Each finding beside the fields it names and as marks on the seal: the
  // characters concerned outlined.
  function showFindings(findings) {
    const list = $('#findings');
    list.replaceChildren();
    const overlay = $('#findings-overlay');
    overlay.replaceChildren();
    $('#fit').disabled = !findings.some((f) => f.fitHelps);
    for (const f of findings) {
      const item = document.createElement('li');
      item.textContent = f.message;
      item.className = 'finding';
      list.append(item);
      for (const field of f.fields) showMessage(field, f.message, 'finding');
      const marked = [];
      for (const c of state.layout.characters) {
        const [text, index, x, y, width, height, rotation] = c;
        const first = text === f.text && (index === f.character || (f.kind === 6 && index === f.otherCharacter));
        const other = f.otherText !== 0 && text === f.otherText;
        if (first || other) marked.push({x, y, width, height, rotation});
      }
      for (const m of marked) {
        overlay.append(svgElement('rect', {
          x: m.x - m.width / 2, y: m.y - m.height / 2, width: m.width, height: m.height,
          transform: `rotate(${m.rotation} ${m.x} ${m.y})`, class: 'finding-mark'}));
      }
      if (f.text === 0 && state.layout) {
        overlay.append(svgElement('rect', {x: 1, y: 1, width: state.layout.width - 2, height: state.layout.height - 2,
          class: 'finding-mark'}));
      }
    }
  }

  async function fit() {
    try {
      const answer = await request('/api/fit', {seal: readForm()});
      showSeal(answer.seal);
      schedulePreview();
    } catch (error) {
      showMessage(error.field, error.message, 'error');
    }
  }

  async function checkRule() {
    const report = $('#rule-report');
    report.replaceChildren();
    try {
      const answer = await request('/api/conformance', {seal: readForm(), rule: $('#rule').value});
      const title = document.createElement('p');
      title.textContent = `${answer.title}: ${answer.passed ? 'passes' : 'does not pass'}`;
      title.className = answer.passed ? 'passed' : 'failed';
      const table = document.createElement('table');
      for (const line of answer.lines) {
        const row = table.insertRow();
        const measured = line.measured === null ? '' : `${Number(line.measured).toFixed(2)} ${line.unit}`;
        for (const text of [line.element, line.quantity, line.required, measured, line.verdict, line.note]) {
          row.insertCell().textContent = text;
        }
        row.className = line.verdict;
      }
      report.append(title, table);
    } catch (error) {
      showMessage(error.field || 'rule', error.message, 'error');
      report.textContent = error.message;
    }
  }

  // --- Emblem pictures ------------------------------------------------------

  async function uploadPicture(file) {
    try {
      const bitmap = await createImageBitmap(file);
      const side = 1024;
      const scale = Math.min(1, side / Math.max(bitmap.width, bitmap.height));
      const width = Math.max(1, Math.round(bitmap.width * scale));
      const height = Math.max(1, Math.round(bitmap.height * scale));
      const canvas = new OffscreenCanvas(width, height);
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0, width, height);
      const pixels = context.getImageData(0, 0, width, height).data;
      const answer = await request(`/api/emblems?width=${width}&height=${height}`, undefined,
        {bytes: pixels, type: 'application/octet-stream'});
      const emblem = $('#emblem');
      emblem.append(new Option(`picture: ${file.name}`, answer.emblem));
      emblem.value = answer.emblem;
      schedulePreview();
    } catch (error) {
      showMessage('emblem', error.message, 'error');
    }
  }

  // --- Downloads ----------------------------------------------------------------

  function saveBlob(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  function fileName(response, fallback) {
    const disposition = response.headers.get('Content-Disposition') || '';
    const match = /filename="([^"]+)"/.exec(disposition);
    return match ? match[1] : fallback;
  }

  async function download(format) {
    clearMessages('error');
    try {
      const body = {seal: readForm(), format};
      if (format === 'png') body.dpi = Number($('#png-dpi').value);
      const response = await request('/api/export', body, {raw: true});
      saveBlob(await response.blob(), fileName(response, `seal.${format}`));
      status(`downloaded the ${format.toUpperCase()}`);
    } catch (error) {
      showMessage(error.field === 'dpi' ? 'format' : error.field || 'format', error.message, 'error');
    }
  }

  // --- Templates ----------------------------------------------------------------

  async function listTemplates() {
    const list = $('#templates');
    try {
      const answer = await request('/api/templates');
      list.replaceChildren();
      for (const t of answer.templates) {
        const item = document.createElement('li');
        const picture = document.createElement('img');
        picture.src = t.preview;
        picture.alt = '';
        const name = document.createElement('span');
        name.className = 'template-name';
        name.textContent = t.name;
        const load = button('Load', () => loadTemplate(t.name));
        const rename = button('Rename', () => renameTemplate(t.name));
        const remove = button('Delete', () => deleteTemplate(t.name));
        item.append(picture, name, load, rename, remove);
        item.dataset.name = t.name;
        list.append(item);
      }
      document.body.dataset.templates = String(answer.templates.length);
    } catch (error) {
      showMessage('name', error.message, 'error');
    }
  }

  function button(text, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('click', action);
    return b;
  }

  async function templateCall(verb, body) {
    clearMessages('error');
    try {
      const answer = await request(`/api/templates/${verb}`, body);
      await listTemplates();
      return answer;
    } catch (error) {
      showMessage(error.field || 'name', error.message, 'error');
      return null;
    }
  }

  async function saveTemplate() {
    let seal;
    try {
      seal = readForm();
    } catch (error) {
      return;
    }
    if (await templateCall('save', {name: $('#template-name').value, seal})) status('saved');
  }

  async function loadTemplate(name) {
    const answer = await templateCall('load', {name});
    if (!answer) return;
    $('#preset').value = '';
    await choosePreset('', false);
    showSeal(answer.seal);
    $('#template-name').value = answer.name;
    schedulePreview();
  }

  // A template line from another host (its Base64 text) opened into the fields.
  async function openTemplateText() {
    const text = prompt('Template text (its Base64 line)');
    if (!text) return;
    const answer = await templateCall('from-text', {text});
    if (!answer) return;
    $('#preset').value = '';
    await choosePreset('', false);
    showSeal(answer.seal);
    schedulePreview();
  }

  async function renameTemplate(from) {
    const to = prompt(`New name for "${from}"`, from);
    if (to !== null && to !== from) await templateCall('rename', {from, to});
  }

  async function deleteTemplate(name) {
    if (confirm(`Delete the template "${name}"?`)) await templateCall('delete', {name});
  }

  // --- Start --------------------------------------------------------------------

  async function start() {
    try {
      state.catalogue = await request('/api/catalogue');
    } catch (error) {
      status('the designer cannot start: ' + error.message);
      return;
    }
    buildForm(state.catalogue);
    const form = $('#fields');
    form.addEventListener('input', (event) => {
      if (event.target.id === 'preset' || event.target.id === 'rule' || event.target.type === 'file') return;
      schedulePreview();
    });
    form.addEventListener('change', (event) => {
      if (event.target.id === 'emblem') schedulePreview();
    });
    form.addEventListener('submit', (event) => event.preventDefault());
    $('#preset').addEventListener('change', (event) => choosePreset(event.target.value, true));
    $('#preset-samples').addEventListener('click', () => choosePreset($('#preset').value, true));
    $('#rule-check').addEventListener('click', checkRule);
    $('#fit').addEventListener('click', fit);
    $('#zoom').addEventListener('change', layOut);
    $('#emblem-file').addEventListener('change', (event) => {
      if (event.target.files.length) uploadPicture(event.target.files[0]);
    });
    for (const b of $$('.downloads button')) b.addEventListener('click', () => download(b.dataset.format));
    $('#template-save').addEventListener('click', saveTemplate);
    $('#template-text').addEventListener('click', openTemplateText);
    const first = state.catalogue.presets[0];
    $('#preset').value = first.name;
    await choosePreset(first.name, true);
    listTemplates();
    document.body.dataset.ready = 'true';
  }

  document.addEventListener('DOMContentLoaded', start);

  return {
    request, readForm, showMessage, clearMessages, saveBlob, fileName, status,
    get state() { return state; },
  };
})();
