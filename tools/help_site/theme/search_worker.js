// The help's search: loads the lunr index the build made of the site's search index (or
// builds it, in the page's language with lunr-languages' stemmer), then answers queries. Words split at white space
// and hyphens, as the index's configuration says; a word also matches as a prefix.
/* global lunr, importScripts */
let index = null;
let documents = new Map();

const plain = (html) => String(html).replace(/<[^>]*>/g, ' ').replace(/&lt;/g, '<').replace(/&gt;/g, '>')
  .replace(/&quot;/g, '"').replace(/&amp;/g, '&').replace(/\s+/g, ' ').trim();

// lunr and the language's stemmer: the build puts the folder's own language in front of
// this script (one file to fetch, nothing to import); any other is imported once.
function loadLunr(lang) {
  if (typeof lunr === 'undefined') importScripts('lunr/lunr.min.js');
  if (lang === 'en' || lunr[lang]) return;
  if (!lunr.stemmerSupport) importScripts('lunr/min/lunr.stemmer.support.min.js');
  importScripts(`lunr/min/lunr.${lang}.min.js`);
}

function build(data) {
  const lang = data.config.lang[0];
  if (!/^[a-z]{2}$/.test(lang)) throw new Error(`langue inconnue : ${lang}`);
  loadLunr(lang);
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

self.onmessage = (event) => {
  const message = event.data ?? {};
  try {
    if (message.type === 'init') {
      // The page fetched the index (the bytes of search_index.json).
      if (!(message.bytes instanceof ArrayBuffer)) throw new Error('index absent');
      if (typeof message.lang === 'string' && /^[a-z]{2}$/.test(message.lang)) loadLunr(message.lang);
      build(JSON.parse(new TextDecoder().decode(message.bytes)));
      self.postMessage({ type: 'ready' });
    } else if (message.type === 'query') {
      self.postMessage({ type: 'results', id: message.id, query: message.text, results: index ? search(message.text) : [] });
    }
  } catch (error) {
    self.postMessage({ type: 'error', id: message.id ?? null, message: String(error && error.message || error) });
  }
};
