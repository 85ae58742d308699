// The help's Markdown, as its chapters use it: headings (#, ##, ###), paragraphs, lists
// ("-" and "1."), tables, notes ("> **Note** …"), images (alone on a line), and inline
// bold, italics, code and links. Everything else is text: the sources are ours, but the
// renderer still escapes every character it does not write itself.
const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' };
export const escapeHtml = (text) => String(text).replace(/[&<>"]/g, (c) => ESCAPES[c]);

// Anchors as the theme makes them: lower case, accents dropped, runs of other
// characters become one "-".
export function slug(text) {
  return String(text).normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase()
    .replace(/[^a-z0-9]+/g, '-').replace(/^-+|-+$/g, '') || 'section';
}

export function inline(text) {
  let out = '';
  const pattern = /`([^`]+)`|\*\*([^*]+)\*\*|\*([^*]+)\*|_([^_]+)_|\[([^\]]+)\]\(([^)\s]+)\)/g;
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    out += escapeHtml(text.slice(last, match.index));
    const [, code, bold, italic, italic2, label, href] = match;
    if (code !== undefined) out += `<code>${escapeHtml(code)}</code>`;
    else if (bold !== undefined) out += `<strong>${inline(bold)}</strong>`;
    else if (italic !== undefined || italic2 !== undefined) out += `<em>${inline(italic ?? italic2)}</em>`;
    else {
      const external = /^https?:\/\//.test(href);
      out += `<a href="${escapeHtml(href)}"${external ? ' rel="noopener" class="external"' : ''}>${inline(label)}</a>`;
    }
    last = match.index + match[0].length;
  }
  return out + escapeHtml(text.slice(last));
}

const cells = (line) => line.trim().replace(/^\||\|$/g, '').split('|').map((cell) => cell.trim());

// Gives {title, html, sections: [{level, title, id, html}]}: the page's first-level
// heading as its title, and each later heading with the HTML of what follows it (the
// search index's entries).
export function renderMarkdown(source) {
  const lines = String(source).replace(/\r\n?/g, '\n').split('\n');
  const parts = [];
  const sections = [];
  let section = null;
  let title = null;
  const used = new Set();
  const emit = (html) => {
    parts.push(html);
    if (section) section.parts.push(html);
  };
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (!line.trim()) { i += 1; continue; }
    const heading = /^(#{1,3})\s+(.*)$/.exec(line);
    if (heading) {
      const level = heading[1].length;
      const text = heading[2].trim();
      if (level === 1 && title === null) {
        title = text;
        parts.push(`<h1>${inline(text)}</h1>`);
      } else {
        let id = slug(text);
        for (let n = 1; used.has(id); n += 1) id = `${slug(text)}_${n}`;
        used.add(id);
        section = { level, title: text, id, parts: [] };
        sections.push(section);
        parts.push(`<h${level} id="${id}">${inline(text)}<a class="headerlink" href="#${id}" title="Permanent link">¶</a></h${level}>`);
      }
      i += 1;
      continue;
    }
    const block = /^:::\s+([a-z][a-z0-9-]*)\s*$/.exec(line);
    if (block) {
      emit(`<div class="${block[1]}"></div>`);
      i += 1;
      continue;
    }
    const image = /^!\[([^\]]*)\]\(([^)\s]+)\)\s*$/.exec(line);
    if (image) {
      const [, alt, src] = image;
      emit(`<figure><a class="glightbox" href="${escapeHtml(src)}" data-title="${escapeHtml(alt)}"><img src="${escapeHtml(src)}" alt="${escapeHtml(alt)}" loading="lazy"></a><figcaption>${inline(alt)}</figcaption></figure>`);
      i += 1;
      continue;
    }
    if (line.startsWith('|')) {
      const rows = [];
      while (i < lines.length && lines[i].startsWith('|')) rows.push(lines[i++]);
      const [head, , ...body] = rows;
      emit(`<table><thead><tr>${cells(head).map((c) => `<th>${inline(c)}</th>`).join('')}</tr></thead><tbody>${
        body.map((row) => `<tr>${cells(row).map((c) => `<td>${inline(c)}</td>`).join('')}</tr>`).join('')}</tbody></table>`);
      continue;
    }
    if (line.startsWith('>')) {
      const quoted = [];
      while (i < lines.length && lines[i].startsWith('>')) quoted.push(lines[i++].replace(/^>\s?/, ''));
      const note = /^\*\*([^*]+)\*\*\s*(.*)$/.exec(quoted[0] ?? '');
      const head = note ? note[1] : 'Note';
      const text = [note ? note[2] : quoted[0], ...quoted.slice(1)].filter(Boolean).join(' ');
      emit(`<div class="admonition note"><p class="admonition-title">${inline(head)}</p><p>${inline(text)}</p></div>`);
      continue;
    }
    const bullet = /^(\s*)([-*]|\d+\.)\s+/;
    if (bullet.test(line)) {
      const ordered = /^\s*\d+\./.test(line);
      const items = [];
      while (i < lines.length && bullet.test(lines[i])) {
        let item = lines[i++].replace(bullet, '');
        while (i < lines.length && /^\s{2,}\S/.test(lines[i]) && !bullet.test(lines[i])) item += ` ${lines[i++].trim()}`;
        items.push(item);
      }
      const tag = ordered ? 'ol' : 'ul';
      emit(`<${tag}>${items.map((item) => `<li>${inline(item)}</li>`).join('')}</${tag}>`);
      continue;
    }
    const paragraph = [];
    while (i < lines.length && lines[i].trim() && !/^(#{1,3}\s|\||>|!\[|\s*([-*]|\d+\.)\s)/.test(lines[i])) paragraph.push(lines[i++].trim());
    if (paragraph.length === 0) paragraph.push(lines[i++].trim());
    emit(`<p>${inline(paragraph.join(' '))}</p>`);
  }
  return {
    title,
    html: parts.join('\n'),
    sections: sections.map(({ parts: body, ...rest }) => ({ ...rest, html: body.join('') })),
  };
}
