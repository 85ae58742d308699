// The proxy a stand-in is reached through: CONNECT to `host` on port 443 is tunnelled to
// the stand-in's TLS server (`server`, whose "connection" event takes the socket); any
// other request is refused with 403 and recorded in `refused`, so a test sees a request
// to any other address. Listens on 127.0.0.1 only.
import http from 'node:http';

export async function startTunnelProxy({ host, server, open = () => true }) {
  const refused = [];
  const proxy = http.createServer((request, response) => {
    refused.push(request.url);
    response.writeHead(403).end();
  });
  proxy.on('connect', (request, socket, head) => {
    const [name, portText] = request.url.split(':');
    if (name !== host || (portText ?? '443') !== '443' || !open()) {
      refused.push(request.url);
      socket.end('HTTP/1.1 403 Forbidden\r\n\r\n');
      return;
    }
    socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    if (head?.length) socket.unshift(head);
    server.emit('connection', socket);
  });
  const sockets = new Set();
  proxy.on('connection', (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  return {
    refused,
    address: `http://127.0.0.1:${proxy.address().port}`,
    async close() {
      for (const socket of sockets) socket.destroy();
      await new Promise((resolve) => proxy.close(resolve));
    },
  };
}
