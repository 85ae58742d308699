// The little of the WebSocket protocol (RFC 6455) the maker's stand-in server and the
// tests that talk to it need: the handshake, text frames, ping, close. Node 20 has no
// WebSocket of its own on either side.
import crypto from 'node:crypto';
import http from 'node:http';

const GUID = '258EAFA5-E914-47DA-95CA-C5AB0DC85B11';

export function acceptKey(key) {
  return crypto.createHash('sha1').update(key + GUID).digest('base64');
}

// One frame: opcode 1 text, 8 close, 9 ping, 10 pong. Clients mask, servers do not.
export function encodeFrame(opcode, payload, { mask = false } = {}) {
  const data = Buffer.isBuffer(payload) ? payload : Buffer.from(String(payload), 'utf8');
  let header;
  if (data.length < 126) {
    header = Buffer.from([0x80 | opcode, (mask ? 0x80 : 0) | data.length]);
  } else if (data.length < 65536) {
    header = Buffer.alloc(4);
    header[0] = 0x80 | opcode;
    header[1] = (mask ? 0x80 : 0) | 126;
    header.writeUInt16BE(data.length, 2);
  } else {
    header = Buffer.alloc(10);
    header[0] = 0x80 | opcode;
    header[1] = (mask ? 0x80 : 0) | 127;
    header.writeBigUInt64BE(BigInt(data.length), 2);
  }
  if (!mask) return Buffer.concat([header, data]);
  const key = crypto.randomBytes(4);
  const masked = Buffer.from(data.map((byte, i) => byte ^ key[i % 4]));
  return Buffer.concat([header, key, masked]);
}

// Feeds bytes in, calls onFrame(opcode, payload) for each whole frame (unfragmented).
export function frameReader(onFrame) {
  let buffer = Buffer.alloc(0);
  return (chunk) => {
    buffer = Buffer.concat([buffer, chunk]);
    for (;;) {
      if (buffer.length < 2) return;
      const opcode = buffer[0] & 0x0f;
      const masked = (buffer[1] & 0x80) !== 0;
      let length = buffer[1] & 0x7f;
      let offset = 2;
      if (length === 126) {
        if (buffer.length < 4) return;
        length = buffer.readUInt16BE(2);
        offset = 4;
      } else if (length === 127) {
        if (buffer.length < 10) return;
        length = Number(buffer.readBigUInt64BE(2));
        offset = 10;
      }
      const keyLength = masked ? 4 : 0;
      if (buffer.length < offset + keyLength + length) return;
      const key = buffer.subarray(offset, offset + keyLength);
      const payload = Buffer.from(buffer.subarray(offset + keyLength, offset + keyLength + length));
      if (masked) for (let i = 0; i < payload.length; i += 1) payload[i] ^= key[i % 4];
      buffer = buffer.subarray(offset + keyLength + length);
      onFrame(opcode, payload);
    }
  };
}

// A client for tests: resolves with {send(value), next(), close(), closed} once open;
// messages are JSON. `closed` resolves with the close code.
export function connectWebSocket(url) {
  return new Promise((resolve, reject) => {
    const key = crypto.randomBytes(16).toString('base64');
    const request = http.request(url.replace(/^ws/, 'http'), {
      headers: { connection: 'Upgrade', upgrade: 'websocket', 'sec-websocket-version': '13', 'sec-websocket-key': key },
    });
    request.on('error', reject);
    request.on('response', (response) => reject(new Error(`no upgrade: HTTP ${response.statusCode}`)));
    request.on('upgrade', (response, socket) => {
      if (response.headers['sec-websocket-accept'] !== acceptKey(key)) {
        socket.destroy();
        reject(new Error('bad accept key'));
        return;
      }
      const queue = [];
      const waiting = [];
      let closeCode = null;
      let onClosed;
      const closed = new Promise((r) => { onClosed = r; });
      const deliver = (message) => (waiting.length ? waiting.shift()(message) : queue.push(message));
      socket.on('data', frameReader((opcode, payload) => {
        if (opcode === 1) deliver(JSON.parse(payload.toString('utf8')));
        if (opcode === 8) {
          closeCode = payload.length >= 2 ? payload.readUInt16BE(0) : 1005;
          socket.end();
        }
      }));
      socket.on('close', () => {
        onClosed(closeCode ?? 1006);
        for (const wake of waiting.splice(0)) wake(null);
      });
      resolve({
        send: (value) => socket.write(encodeFrame(1, JSON.stringify(value), { mask: true })),
        // The next message, or null once the connection is closed.
        next: () => (queue.length ? Promise.resolve(queue.shift())
          : closeCode !== null ? Promise.resolve(null) : new Promise((r) => waiting.push(r))),
        close: () => {
          socket.write(encodeFrame(8, Buffer.from([0x03, 0xe8]), { mask: true }));
          socket.end();
        },
        closed,
      });
    });
    request.end();
  });
}
