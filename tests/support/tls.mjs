// A throwaway certificate authority and one server certificate it signs for a host
// name, made with the openssl program in a fresh temporary folder, for the stand-ins
// that must answer under a real host name over TLS. Nothing is installed anywhere:
// the browsers trust it only for the test that hands it to them.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const made = new Map();

function openssl(args, cwd) {
  execFileSync('openssl', args, { cwd, stdio: ['ignore', 'ignore', 'pipe'] });
}

// The SPKI hash a browser pins: SHA-256 of the public key's DER, in Base64.
export function spkiHash(certificatePem) {
  const key = new crypto.X509Certificate(certificatePem).publicKey.export({ type: 'spki', format: 'der' });
  return crypto.createHash('sha256').update(key).digest('base64');
}

// Gives {folder, caPem, certPem, keyPem, certFile, caFile, spki} for `host`; the same
// host gets the same files for the life of the process, removed when it exits.
export function testCertificate(host) {
  if (made.has(host)) return made.get(host);
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'qv-tls-'));
  process.on('exit', () => fs.rmSync(folder, { recursive: true, force: true }));
  const curve = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  openssl(['req', '-x509', ...curve, '-keyout', 'ca.key', '-out', 'ca.pem', '-days', '2', '-subj', '/CN=Qiro Vantor test authority',
    '-addext', 'basicConstraints=critical,CA:TRUE', '-addext', 'keyUsage=critical,keyCertSign,cRLSign'], folder);
  openssl(['req', ...curve, '-keyout', 'server.key', '-out', 'server.csr', '-subj', `/CN=${host}`], folder);
  fs.writeFileSync(path.join(folder, 'server.ext'), [
    `subjectAltName=DNS:${host}`, 'basicConstraints=critical,CA:FALSE', 'keyUsage=critical,digitalSignature',
    'extendedKeyUsage=serverAuth', '',
  ].join('\n'));
  openssl(['x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-set_serial',
    `0x${crypto.randomBytes(8).toString('hex')}`, '-days', '2', '-extfile', 'server.ext', '-out', 'server.pem'], folder);
  const read = (name) => fs.readFileSync(path.join(folder, name), 'utf8');
  const certificate = {
    folder, caPem: read('ca.pem'), certPem: read('server.pem'), keyPem: read('server.key'),
    caFile: path.join(folder, 'ca.pem'), certFile: path.join(folder, 'server.pem'),
  };
  certificate.spki = spkiHash(certificate.certPem);
  made.set(host, certificate);
  return certificate;
}
