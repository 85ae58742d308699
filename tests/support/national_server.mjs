// A stand-in for a national series' live-timing site: its classification page at the
// series' address (/chrono for FSBK, /live for Promosport), one page of a given sequence
// per request, the last one repeated once the sequence is spent. It listens on 127.0.0.1
// over TLS under the configured host name with a throwaway authority (tls.mjs), and as an
// HTTP proxy that tunnels CONNECT to that host alone, as the timing stand-in does. Every
// request is recorded.
import fs from 'node:fs';
import https from 'node:https';
import path from 'node:path';
import { testCertificate } from './tls.mjs';
import { startTunnelProxy } from './tunnel_proxy.mjs';

const PATHS = { fsbk: '/chrono', promosport: '/live' };
const SETTINGS = { fsbk: 'QV_FSBK_LIVE_TIMING_HOST', promosport: 'QV_PROMOSPORT_LIVE_TIMING_HOST' };
const DEFAULTS = { fsbk: 'live.fsbk.example', promosport: 'live.promosport.example' };

// windows-1252's characters for the bytes 0x80 to 0x9F; below 0x100 the rest is Latin-1.
const HIGH = '€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ';

// The text as a site serving "ISO-8859-1" sends it: windows-1252 bytes, as its editor
// saved them ('?' for what the encoding has not).
function windows1252(text) {
  const bytes = [];
  for (const character of text) {
    const code = character.codePointAt(0);
    const high = HIGH.indexOf(character);
    if (high >= 0) bytes.push(0x80 + high);
    else bytes.push(code < 0x100 && (code < 0x80 || code >= 0xa0) ? code : 0x3f);
  }
  return Buffer.from(bytes);
}

// The series' host the build was configured with (the page and the native fetch name it).
export function configuredNationalHost(series, buildDir = process.env.QV_BUILD_DIR ?? path.resolve('build')) {
  try {
    const cache = fs.readFileSync(path.join(buildDir, 'CMakeCache.txt'), 'utf8');
    const match = new RegExp(`^${SETTINGS[series]}:STRING=(.+)$`, 'm').exec(cache);
    if (match) return match[1].trim();
  } catch {
    // No build folder: the default of cmake/Deployment.cmake.
  }
  return DEFAULTS[series];
}

// `pages` are the HTML texts in the order served; `charset`, when given, is sent in the
// Content-Type header and the text encoded by it: 'latin1' (the header says ISO-8859-1,
// the bytes are windows-1252) or 'utf8'.
export async function startNationalServer({ series = 'fsbk', pages, charset = null, host = configuredNationalHost(series) }) {
  const requests = [];
  let next = 0;
  const certificate = testCertificate(host);
  const server = https.createServer({ key: certificate.keyPem, cert: `${certificate.certPem}${certificate.caPem}` }, (request, response) => {
    const url = new URL(request.url, `https://${host}`);
    requests.push({ method: request.method, path: url.pathname, host: request.headers.host, at: Date.now() });
    if (request.method !== 'GET' || url.pathname !== PATHS[series]) {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('introuvable');
      return;
    }
    const page = pages[Math.min(next, pages.length - 1)];
    next += 1;
    const type = charset ? `text/html; charset=${charset === 'latin1' ? 'ISO-8859-1' : 'UTF-8'}` : 'text/html';
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-cache' });
    response.end(charset === 'latin1' ? windows1252(page) : Buffer.from(page, 'utf8'));
  });
  const sockets = new Set();
  server.on('secureConnection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  const proxy = await startTunnelProxy({ host, server });

  return {
    host,
    address: `https://${host}${PATHS[series]}`,
    proxy: proxy.address,
    certificate,
    requests,
    refused: proxy.refused,
    // How many pages have been served so far.
    served: () => next,
    // Serves these pages next, from the first.
    replace(more) {
      pages = more;
      next = 0;
    },
    async close() {
      for (const socket of sockets) socket.destroy();
      await Promise.all([new Promise((resolve) => server.close(resolve)), proxy.close()]);
    },
  };
}
