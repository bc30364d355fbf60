// Stamping on the designer's page: a PDF or image uploaded to the server,
// its pages drawn there (thumbnails and the page at a readable size), the
// seal dragged to its place at the page's scale, then the stamped (and,
// with a certificate, signed) document downloaded.
'use strict';

(() => {
  const $ = (selector) => document.querySelector(selector);
  const token = document.querySelector('meta[name="kelvarion-token"]').content;
  const pageWidth = 900;  // pixels of the page shown
  const state = {document: null, page: 1, centre: null, markUrl: null};

  const withToken = (path) => `${path}${path.includes('?') ? '&' : '?'}token=${encodeURIComponent(token)}`;

  async function upload(file) {
    designer.clearMessages('error');
    try {
      const answer = await designer.request('/api/documents', undefined,
        {bytes: await file.arrayBuffer(), type: 'application/octet-stream'});
      state.document = answer;
      state.document.name = file.name;
      showThumbnails();
      showPage(1);
      $('#stamp-button').disabled = false;
      designer.status(`${file.name}: ${answer.pages.length} page(s)`);
    } catch (error) {
      designer.showMessage('document', error.message, 'error');
    }
  }

  function showThumbnails() {
    const box = $('#thumbnails');
    box.replaceChildren();
    if (state.document.kind !== 'pdf') return;
    state.document.pages.slice(0, 200).forEach((page, i) => {
      const thumb = document.createElement('img');
      thumb.loading = 'lazy';
      thumb.alt = `page ${i + 1}`;
      thumb.src = withToken(`/api/documents/${state.document.id}/pages/${i + 1}?width=120`);
      thumb.addEventListener('click', () => showPage(i + 1));
      box.append(thumb);
    });
  }

  function showPage(number) {
    state.page = number;
    const d = state.document;
    const picture = $('#page');
    picture.src = d.kind === 'pdf'
      ? withToken(`/api/documents/${d.id}/pages/${number}?width=${pageWidth}`)
      : withToken(`/api/documents/${d.id}/file`);
    picture.style.width = `${pageWidth}px`;
    $('#page-box').hidden = false;
    for (const [i, thumb] of Array.from($('#thumbnails').children).entries()) {
      thumb.classList.toggle('current', i + 1 === number);
    }
    const size = d.pages[number - 1];
    if (!state.centre) state.centre = {x: size.width * 0.7, y: size.height * 0.8};
    placeMark();
  }

  // Pixels of the page shown per millimetre of the page.
  function scale() {
    return pageWidth / state.document.pages[state.page - 1].width;
  }

  function placeMark() {
    if (!state.document) return;
    const mark = $('#stamp-mark');
    const svg = designer.state.lastSvg;
    if (!svg) return;
    const url = URL.createObjectURL(new Blob([svg], {type: 'image/svg+xml'}));
    mark.src = url;
    if (state.markUrl) URL.revokeObjectURL(state.markUrl);
    state.markUrl = url;
    const k = scale();
    const {width, height} = designer.state.size;
    const size = state.document.pages[state.page - 1];
    state.centre.x = Math.min(Math.max(state.centre.x, 0), size.width);
    state.centre.y = Math.min(Math.max(state.centre.y, 0), size.height);
    mark.style.width = `${width * k}px`;
    mark.style.height = `${height * k}px`;
    mark.style.left = `${state.centre.x * k - (width * k) / 2}px`;
    mark.style.top = `${state.centre.y * k - (height * k) / 2}px`;
    // Stamping turns the seal counter-clockwise; CSS turns clockwise.
    mark.style.transform = `rotate(${-Number($('#stamp-rotation').value || 0)}deg)`;
  }

  function drag(event) {
    const mark = $('#stamp-mark');
    mark.setPointerCapture(event.pointerId);
    const box = $('#page-box').getBoundingClientRect();
    const move = (e) => {
      const k = scale();
      state.centre = {x: (e.clientX - box.left) / k, y: (e.clientY - box.top) / k};
      placeMark();
    };
    const stop = () => {
      mark.removeEventListener('pointermove', move);
      mark.removeEventListener('pointerup', stop);
    };
    mark.addEventListener('pointermove', move);
    mark.addEventListener('pointerup', stop);
    event.preventDefault();
  }

  async function stamp() {
    designer.clearMessages('error');
    const d = state.document;
    if (!d) return;
    try {
      const body = {
        seal: designer.readForm(),
        pages: $('#stamp-pages').value.trim() || String(state.page),
        across: $('#stamp-across').checked,
        corner: 'top-left',
        x: Number(state.centre.x.toFixed(3)),
        y: Number(state.centre.y.toFixed(3)),
        rotation: Number($('#stamp-rotation').value || 0),
        sign: $('#stamp-sign').checked,
      };
      const response = await designer.request(`/api/documents/${d.id}/stamp`, body, {raw: true});
      const base = d.name.replace(/\.[^.]*$/, '');
      const kind = designer.fileName(response, 'stamped.pdf').replace(/\..*$/, '');
      const extension = d.kind === 'jpeg' ? 'jpg' : d.kind;
      designer.saveBlob(await response.blob(), `${base}-${kind}.${extension === 'jpg' ? 'jpg' : extension}`);
      designer.status(body.sign ? 'signed and downloaded' : 'stamped and downloaded');
      document.body.dataset.stamped = String(Number(document.body.dataset.stamped || 0) + 1);
    } catch (error) {
      const field = ['pages', 'x', 'y', 'rotation', 'across', 'sign'].includes(error.field) ? 'pages' : error.field;
      designer.showMessage(field || 'stamp', error.message, 'error');
    }
  }

  document.addEventListener('DOMContentLoaded', () => {
    $('#document-file').addEventListener('change', (event) => {
      if (event.target.files.length) upload(event.target.files[0]);
    });
    $('#stamp-mark').addEventListener('pointerdown', drag);
    $('#stamp-rotation').addEventListener('input', placeMark);
    $('#stamp-button').addEventListener('click', stamp);
    // The mark follows the seal as it is edited.
    new MutationObserver(placeMark).observe(document.body, {attributes: true, attributeFilter: ['data-previews']});
  });
})();
