// The version history's cards: on a page holding an element of class "qiro-changelog",
// each "vX.Y.Z" heading and what follows it become a collapsible card, grouped by
// generation (the version's first number), with a search field, one filter per
// generation and an expand/collapse toggle. The plain list stays for a page without
// this script; running it again changes nothing.
(function changelog() {
  const TEXTS = {
    fr: { current: 'Version actuelle', search: 'Rechercher une version ou un mot…', all: 'Toutes', expand: 'Tout déplier',
      collapse: 'Tout replier', empty: 'Aucune version ne correspond à la recherche.', generation: (g) => `Versions ${g}.x` },
    en: { current: 'Current version', search: 'Search a version or a word…', all: 'All', expand: 'Expand all',
      collapse: 'Collapse all', empty: 'No version matches your search.', generation: (g) => `${g}.x versions` },
  };

  function make(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function build() {
    const marker = document.querySelector('.qiro-changelog');
    if (!marker || document.querySelector('.qiro-v')) return;
    const texts = TEXTS[(document.documentElement.lang || '').startsWith('en') ? 'en' : 'fr'];
    const column = marker.closest('main, article') || document.body;
    const headings = [...column.querySelectorAll('h3')].filter((h) => /^v\d/.test(h.textContent.trim()));
    if (headings.length === 0) return;
    const cards = [];
    for (const heading of headings) {
      const text = heading.textContent.replace(/¶$/, '').trim();
      const versions = [...text.matchAll(/v(\d+(?:\.\d+)*)/g)];
      const version = versions.at(-1)[1];
      const title = text.replace(/^v\d+(?:\.\d+)*(?:\s*→\s*v\d+(?:\.\d+)*)?\s*[—–-]?\s*/, '');
      const card = make('details', 'qiro-v');
      card.id = heading.id;
      card.dataset.version = version;
      card.dataset.generation = version.split('.')[0];
      const body = make('div', 'qiro-v-body');
      let node = heading.nextElementSibling;
      while (node && !headings.includes(node) && node.tagName !== 'H2') {
        const next = node.nextElementSibling;
        body.append(node);
        node = next;
      }
      const date = body.querySelector('p em')?.textContent.trim() ?? '';
      const summary = make('summary');
      summary.append(make('b', 'qiro-v-num', `v${version}`));
      if (date) summary.append(make('span', 'qiro-v-date', date));
      summary.append(make('span', 'qiro-v-title', title));
      card.append(summary, body);
      card.dataset.search = `v${version} ${title} ${body.textContent}`.toLowerCase();
      heading.replaceWith(card);
      cards.push(card);
    }
    cards[0].open = true;
    cards[0].querySelector('summary').append(make('span', 'qiro-v-badge', texts.current));
    // A generation heading before the first card of each generation.
    const generations = [];
    for (const card of cards) {
      const generation = card.dataset.generation;
      if (generations.includes(generation)) continue;
      generations.push(generation);
      const head = make('h3', 'qiro-gen', texts.generation(generation));
      head.dataset.generation = generation;
      card.before(head);
    }
    const bar = make('div', 'qiro-v-bar');
    const field = make('input', 'qiro-v-search');
    field.type = 'search';
    field.placeholder = texts.search;
    const filters = make('div', 'qiro-v-filters');
    let chosen = 'all';
    for (const value of ['all', ...generations]) {
      const button = make('button', value === 'all' ? 'active' : '', value === 'all' ? texts.all : `${value}.x`);
      button.type = 'button';
      button.dataset.generation = value;
      button.addEventListener('click', () => {
        chosen = value;
        for (const other of filters.children) other.classList.toggle('active', other === button);
        apply();
      });
      filters.append(button);
    }
    const toggle = make('button', 'qiro-v-toggle', texts.expand);
    toggle.type = 'button';
    const empty = make('p', 'qiro-v-empty', texts.empty);
    empty.hidden = true;
    bar.append(field, filters, toggle);
    const first = column.querySelector('.qiro-gen');
    first.before(bar, empty);

    function apply() {
      const text = field.value.trim().toLowerCase();
      let shown = 0;
      for (const card of cards) {
        const visible = (chosen === 'all' || card.dataset.generation === chosen) && (!text || card.dataset.search.includes(text));
        card.hidden = !visible;
        if (visible && text) card.open = true;
        if (visible) shown += 1;
      }
      for (const head of column.querySelectorAll('.qiro-gen')) {
        head.hidden = !cards.some((card) => !card.hidden && card.dataset.generation === head.dataset.generation);
      }
      empty.hidden = shown > 0;
    }
    field.addEventListener('input', apply);
    toggle.addEventListener('click', () => {
      const visible = cards.filter((card) => !card.hidden);
      const open = visible.some((card) => !card.open);
      for (const card of visible) card.open = open;
      toggle.textContent = open ? texts.collapse : texts.expand;
    });
    openAnchor();
  }

  function openAnchor() {
    const id = decodeURIComponent(location.hash.slice(1));
    const card = id ? document.getElementById(id) : null;
    if (!card || !card.classList.contains('qiro-v')) return;
    card.open = true;
    setTimeout(() => card.scrollIntoView(), 60);
  }

  window.__qvChangelog = build;
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', build);
  else build();
  window.addEventListener('hashchange', openAnchor);
}());
