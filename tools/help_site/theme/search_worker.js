// The help's search: builds a lunr index of the site's search index in the page's
// language (lunr-languages' stemmer), then answers queries. Words split at white space
// and hyphens, as the index's configuration says; a word also matches as a prefix.
/* global lunr, importScripts */
let index = null;
let documents = new Map();

const plain = (html) => String(html).replace(/<[^>]*>/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>')
  .replace(/&quot;/g, '"').replace(/&amp;/g, '&').replace(/\s+/g, ' ').trim();

function build(data) {
  const lang = data.config.lang[0];
  importScripts('lunr/lunr.min.js');
  if (lang !== 'en') importScripts('lunr/min/lunr.stemmer.support.min.js', `lunr/min/lunr.${lang}.min.js`);
  lunr.tokenizer.separator = new RegExp(data.config.separator);
  documents = new Map(data.docs.map((doc) => [doc.location, { ...doc, text: plain(doc.text) }]));
  // The build ships the index ready; building it here is the fallback.
  if (data.index) {
    index = lunr.Index.load(data.index);
    return;
  }
  index = lunr(function setUp() {
    if (lang !== 'en') this.use(lunr[lang]);
    this.ref('location');
    this.field('title', { boost: data.config.fields.title.boost });
    this.field('text', { boost: data.config.fields.text.boost });
    for (const doc of documents.values()) this.add(doc);
  });
}

function search(text) {
  const words = lunr.tokenizer(text).map((token) => token.toString()).filter(Boolean);
  if (words.length === 0) return [];
  const hits = index.query((query) => {
    for (const word of words) {
      query.term(word, { boost: 10 });
      query.term(word, { usePipeline: false, wildcard: lunr.Query.wildcard.TRAILING });
    }
  });
  return hits.slice(0, 20).map((hit) => {
    const doc = documents.get(hit.ref);
    return { location: doc.location, title: doc.title, text: doc.text.slice(0, 180), score: hit.score };
  });
}

self.onmessage = async (event) => {
  const message = event.data ?? {};
  try {
    if (message.type === 'init') {
      const response = await fetch(message.url);
      if (!response.ok) throw new Error(`${response.status}`);
      build(await response.json());
      self.postMessage({ type: 'ready' });
    } else if (message.type === 'query') {
      self.postMessage({ type: 'results', id: message.id, query: message.text, results: index ? search(message.text) : [] });
    }
  } catch (error) {
    self.postMessage({ type: 'error', id: message.id ?? null, message: String(error && error.message || error) });
  }
};
