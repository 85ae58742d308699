// The help site's own script: the search field (its worker starts with the page, so the
// index is loaded by the time a word is typed), the image viewer on the screenshots, and
// the table of contents following the reading position. No network: everything comes from the site's own folder.
/* global GLightbox */
(function start() {
  const configNode = document.getElementById('qv-config');
  const config = configNode ? JSON.parse(configNode.textContent) : null;
  if (!config) return;
  const texts = config.texts;
  const input = document.getElementById('qv-search-input');
  const panel = document.getElementById('qv-search-results');
  let worker = null;
  let ready = null;
  let settled = false;
  let serial = 0;
  const waiting = new Map();

  function startWorker() {
    if (ready) return ready;
    // The index travels while the worker starts; it is handed over unread.
    const index = fetch(new URL(config.search, location.href)).then((response) => {
      if (!response.ok) throw new Error(`${response.status}`);
      return response.arrayBuffer();
    });
    worker = new Worker(new URL(config.worker, location.href));
    let fail = null;
    ready = new Promise((resolve, reject) => {
      fail = reject;
      worker.onmessage = (event) => {
        const message = event.data;
        if (message.type === 'ready') resolve();
        else if (message.type === 'error' && message.id === null) reject(new Error(message.message));
        else if (waiting.has(message.id)) {
          waiting.get(message.id)(message);
          waiting.delete(message.id);
        }
      };
    });
    ready.then(() => { settled = true; }, () => { settled = true; });
    index.then(
      (bytes) => worker.postMessage({ type: 'init', bytes, lang: config.lang }, [bytes]),
      (error) => {
        worker.terminate();
        fail(error);
      },
    );
    return ready;
  }

  // The worker's answer to one query: [{location, title, text}].
  function query(text) {
    return startWorker().then(() => new Promise((resolve) => {
      serial += 1;
      waiting.set(serial, (message) => resolve(message.type === 'results' ? message.results : []));
      worker.postMessage({ type: 'query', id: serial, text });
    }));
  }
  window.__qvHelpSearch = query;

  const countText = (count) => (count === 0 ? texts.none : count === 1 ? texts.one : texts.other.replace('#', String(count)));

  function show(results, text) {
    panel.replaceChildren();
    const head = document.createElement('p');
    head.className = 'qv-results-head';
    head.textContent = text ? countText(results.length) : texts.type;
    panel.append(head);
    const base = new URL(config.search, location.href);
    for (const result of results) {
      const link = document.createElement('a');
      link.href = new URL(`../${result.location}`, base).href;
      const title = document.createElement('b');
      title.textContent = result.title;
      const snippet = document.createElement('span');
      snippet.textContent = result.text;
      link.append(title, snippet);
      panel.append(link);
    }
    panel.hidden = false;
  }

  if (input && panel) {
    let timer = 0;
    input.addEventListener('focus', () => {
      if (!settled) {
        panel.hidden = false;
        panel.textContent = texts.initializing;
      }
      startWorker().then(() => show([], input.value.trim()), () => { panel.textContent = texts.missing; });
    });
    input.addEventListener('input', () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        const text = input.value.trim();
        if (!text) return show([], '');
        query(text).then((results) => { if (input.value.trim() === text) show(results, text); });
      }, 120);
    });
    input.form?.addEventListener('submit', (event) => event.preventDefault());
    // Started now, the worker loads lunr and the index while the page is read.
    startWorker().catch(() => {});
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape') panel.hidden = true;
    });
  }

  // The image viewer's script comes after this one (so the worker starts first): it is
  // set up once the page is parsed.
  document.addEventListener('DOMContentLoaded', () => {
    if (typeof GLightbox === 'function' && document.querySelector('.glightbox')) {
      window.__qvLightbox = GLightbox({
        selector: '.glightbox', touchNavigation: true, loop: false, zoomable: true, draggable: false,
        openEffect: 'zoom', closeEffect: 'zoom', slideEffect: 'slide',
      });
    }
  });
}());
