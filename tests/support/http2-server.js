// An HTTPS server on 127.0.0.1 that offers HTTP/2 beside HTTP/1.1, as public servers do,
// for the tests of the HTTP clients (support/Http2Server). Its paths:
//   /held    200 {"held":true}, held back until a line "release" comes on standard input
//   /empty   204
//   others   200 {"ok":true}
// It prints "listening PORT" once it accepts, then "request VERSION PATH" as each request
// arrives, and ends when its standard input closes.
//   node http2-server.js CERTIFICATE-PEM KEY-PEM
'use strict';
const fs = require('fs');
const http2 = require('http2');
const readline = require('readline');

const held = [];
const server = http2.createSecureServer({
  cert: fs.readFileSync(process.argv[2]),
  key: fs.readFileSync(process.argv[3]),
  allowHTTP1: true,
});
server.on('request', (request, response) => {
  console.log(`request ${request.httpVersion} ${request.url}`);
  const answer = (status, body) => {
    // A client that went away leaves nothing to answer.
    if (response.destroyed || response.writableEnded) return;
    response.writeHead(status, body ? {'content-type': 'application/json'} : {});
    response.end(body);
  };
  if (request.url === '/held') held.push(() => answer(200, '{"held":true}'));
  else if (request.url === '/empty') answer(204);
  else answer(200, '{"ok":true}');
});
const input = readline.createInterface({input: process.stdin});
input.on('line', (line) => {
  if (line.trim() === 'release') held.splice(0).forEach((release) => release());
});
input.on('close', () => process.exit(0));
server.listen(0, '127.0.0.1', () => console.log(`listening ${server.address().port}`));
