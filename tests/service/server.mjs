// A fake of the Quibra web service for the upload tests. A test fixture only:
// it listens on 127.0.0.1, answers every endpoint the application calls,
// hosts a tus 1.0.0 endpoint (@tus/server over @tus/file-store) and records
// what it received.
//
// Tests never meet: everything is scoped by the API key a request carries
// (the snip's "apiKey" field, the forms' "apikey" field, the
// X-Quibra-API-Key header), so each test uses a key of its own.
//
// The control path, all JSON:
//   POST /_control/faults    {scope, endpoint, status?, body?, bodyBase64?,
//                             contentType?, headers?, stallMs?, trickleMs?, drop?, hold?, times?}
//     The next `times` requests (all when absent) of that scope to that
//     endpoint path get this reply instead of the normal one: `drop` closes
//     the connection without a reply, `stallMs` waits that long first
//     (-1: never answers), `trickleMs` sends the status and headers, then
//     one body byte every that many ms and never ends, `hold` (a name) waits
//     until the test releases that name, so the test decides when the
//     request ends. A request counts as a failure once it has been read
//     completely.
//   GET  /_control/held?scope=S&hold=N  {held}: how many requests wait on N
//   POST /_control/release   {scope, hold}  lets every request waiting on
//     that name go on, and every later one pass without waiting
//   POST /_control/reset     {scope}   forgets the scope's faults and records
//     (and lets its held requests go)
//   GET  /_control/requests?scope=S    what the scope sent, oldest first (a
//     request to the video host also names its connection's number)
//   GET  /_control/health               "ok"
//   GET  /v/<guid>[?hang=1]             the video's hosted page (HTML)
//
// The video host (tus 1.0.0) listens on a port of its own, named in the
// begin reply's "tus_endpoint". Every request must carry the grant that
// begin issued (VideoId, LibraryId, AuthorizationExpire,
// AuthorizationSignature): a wrong grant is 403, an expired or revoked one
// 401. Locations are bare paths. Its requests are scoped by the grant's
// video, so faults armed for endpoint "/tus/files" (with an optional
// "method") script what @tus/server never answers: besides the fields
// above, `acceptBytes` stores only that many bytes of a PATCH body
// (written to the file store as the host would) and answers the new offset
// unless `status`/`headers`/`stallMs` say otherwise; `dropAfterBytes`
// closes the connection once that many body bytes have arrived. Any fault
// may let the first `skip` matching requests pass.
//   POST /_control/grants    {scope, ttl?, revoke?}  grants begun from now
//     on last `ttl` seconds (negative: already expired); `revoke` expires
//     every grant issued so far.
//   POST /_control/tus-restart {downMs?}  closes the host (cutting every
//     transfer), then listens again on the same port over the same store.
//   GET  /_control/tus-file?guid=G       {size, offset, sha256} of the
//     upload created for video G, or 404.
//
// Usage: node server.mjs [--port-file FILE] [--secret VALUE] [--data DIR]
// It prints "listening http://127.0.0.1:PORT" once it accepts connections and
// writes the same address to the port file. SIGTERM ends it.

import { createHash, randomUUID } from 'node:crypto';
import { appendFileSync, createReadStream, existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync, renameSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import { FileStore } from '@tus/file-store';
import { Server as TusServer } from '@tus/server';

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const at = args.indexOf(name);
  return at >= 0 && at + 1 < args.length ? args[at + 1] : fallback;
};
const secret = option('--secret', process.env.QUIBRA_TEST_SERVICE_SECRET ?? 'quibra-test-secret');
const dataDir = option('--data', null) ?? mkdtempSync(path.join(os.tmpdir(), 'quibra-service-'));
const ownsDataDir = option('--data', null) === null;
const portFile = option('--port-file', null);

// Keeps a body in memory only up to this size; larger snips are checked
// while they stream through.
const MAX_FORM_BYTES = 1 << 20;

const scopes = new Map();
const scopeOf = (name) => {
  const key = name ?? '';
  if (!scopes.has(key)) scopes.set(key, { faults: [], requests: [] });
  return scopes.get(key);
};

let baseURL = '';

// Named gates that faults with `hold` wait on, per scope: closed until the
// test releases them, open for good afterwards.
const gates = new Map();
const gateOf = (scope, name) => {
  const key = `${scope ?? ''}\u0000${name}`;
  if (!gates.has(key)) gates.set(key, { scope: scope ?? '', open: false, waiters: [] });
  return gates.get(key);
};
const openGate = (gate) => {
  gate.open = true;
  for (const wake of gate.waiters.splice(0)) wake();
};

let tusURL = '';
const tusDir = path.join(dataDir, 'tus');

// Grants issued by begin: video guid -> {scope, library, expire, signature,
// revoked}; per scope the time-to-live of new grants.
const grants = new Map();
const grantTtl = new Map();
// tus upload id -> video guid, and back.
const uploadsByGuid = new Map();

const signatureOf = (library, guid, expire) =>
  createHash('sha256').update(`${secret}:${library}:${guid}:${expire}`).digest('hex');

function issueGrant(scope, guid) {
  const ttl = grantTtl.get(scope) ?? 3600;
  const expire = Math.floor(Date.now() / 1000) + ttl;
  const library = 'fake-library';
  const grant = { scope, library, expire, signature: signatureOf(library, guid, expire), revoked: false };
  grants.set(`${guid}:${grant.signature}`, grant);
  return grant;
}

// The grant a tus request carries: {grant} when valid, else {status}.
function checkGrant(headers) {
  const guid = headers.get('videoid') ?? '';
  const library = headers.get('libraryid') ?? '';
  const expireText = headers.get('authorizationexpire') ?? '';
  const signature = headers.get('authorizationsignature') ?? '';
  if (!guid || !/^-?[0-9]+$/.test(expireText)) return { status: 403, scope: null };
  if (signature !== signatureOf(library, guid, Number(expireText))) return { status: 403, scope: null };
  const grant = grants.get(`${guid}:${signature}`);
  if (!grant) return { status: 403, scope: null };
  if (grant.revoked || grant.expire < Date.now() / 1000) return { status: 401, scope: grant.scope };
  return { status: 0, scope: grant.scope, guid };
}

function webHeaders(nodeHeaders) {
  const out = new Headers();
  for (const [key, value] of Object.entries(nodeHeaders)) if (typeof value === 'string') out.set(key, value);
  return out;
}

function makeTusServer() {
  return new TusServer({
    path: '/tus/files',
    datastore: new FileStore({ directory: tusDir }),
    respectForwardedHeaders: false,
    relativeLocation: true,
    onIncomingRequest: async (req) => {
      const check = checkGrant(req.headers);
      if (check.status === 401) throw { status_code: 401, body: 'Authorization expired.\n' };
      if (check.status !== 0) throw { status_code: 403, body: 'Forbidden.\n' };
    },
    onUploadCreate: async (req, upload) => {
      const guid = req.headers.get('videoid') ?? '';
      uploadsByGuid.set(guid, upload.id);
      return {};
    },
  });
}
let tus = makeTusServer();

function headersOf(headers) {
  const out = {};
  if (headers && typeof headers.forEach === 'function' && !Array.isArray(headers)) {
    headers.forEach((value, key) => {
      out[key.toLowerCase()] = value;
    });
  } else {
    for (const [key, value] of Object.entries(headers ?? {})) out[key.toLowerCase()] = value;
  }
  return out;
}

function json(res, status, object, extraHeaders = {}) {
  const body = Buffer.from(JSON.stringify(object));
  res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': body.length, ...extraHeaders });
  res.end(body);
}

function readAll(req, limit) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size <= limit) chunks.push(chunk);
    });
    req.on('end', () => resolve({ body: Buffer.concat(chunks), size, truncated: size > limit }));
    req.on('error', reject);
  });
}

// Reads a multipart/form-data body as it streams in. Small fields are kept;
// the "snip" field (a PNG data URL) is decoded from Base64 in pieces and
// only its length and SHA-256 are kept, so a 60 MB upload never sits in
// memory.
function readMultipart(req, boundary) {
  return new Promise((resolve, reject) => {
    const delimiter = Buffer.from(`\r\n--${boundary}`);
    const result = { fields: {}, snip: null, bodyBytes: 0, wellFormed: false };
    // The body starts with "--boundary"; prefixing CRLF makes every
    // delimiter look alike.
    let pending = Buffer.from('\r\n');
    let state = 'preamble';
    let name = null;
    let value = [];
    let valueBytes = 0;
    let snipText = '';
    let snipHash = null;
    let snipLength = 0;
    let snipValid = true;
    let snipPrefix = null;

    const feedSnip = (text, final) => {
      snipText += text;
      if (snipPrefix === null) {
        const comma = snipText.indexOf(',');
        if (comma < 0 && !final) return;
        snipPrefix = comma < 0 ? snipText : snipText.slice(0, comma + 1);
        snipText = comma < 0 ? '' : snipText.slice(comma + 1);
        snipHash = createHash('sha256');
      }
      const usable = final ? snipText.length : snipText.length - (snipText.length % 4);
      const piece = snipText.slice(0, usable);
      snipText = snipText.slice(usable);
      if (!/^[A-Za-z0-9+/]*={0,2}$/.test(piece)) snipValid = false;
      const bytes = Buffer.from(piece, 'base64');
      snipLength += bytes.length;
      snipHash.update(bytes);
    };

    const endPart = () => {
      if (name === 'snip') {
        feedSnip('', true);
        result.snip = {
          prefix: snipPrefix ?? '',
          length: snipLength,
          sha256: snipHash ? snipHash.digest('hex') : '',
          validBase64: snipValid,
        };
      } else if (name !== null) {
        result.fields[name] = Buffer.concat(value).toString('utf8');
      }
      name = null;
      value = [];
      valueBytes = 0;
    };

    const advance = (final) => {
      for (;;) {
        if (state === 'preamble' || state === 'value') {
          const at = pending.indexOf(delimiter);
          if (at < 0) {
            // Keep enough to recognise a delimiter split across chunks.
            const keep = Math.min(pending.length, delimiter.length + 4);
            const take = pending.subarray(0, pending.length - keep);
            if (state === 'value') consume(take);
            pending = pending.subarray(pending.length - keep);
            return;
          }
          if (state === 'value') {
            consume(pending.subarray(0, at));
            endPart();
          }
          pending = pending.subarray(at + delimiter.length);
          state = 'afterDelimiter';
        }
        if (state === 'afterDelimiter') {
          if (pending.length < 2) return;
          const two = pending.subarray(0, 2).toString('latin1');
          if (two === '--') {
            result.wellFormed = true;
            state = 'done';
            return;
          }
          if (two !== '\r\n') {
            state = 'broken';
            return;
          }
          pending = pending.subarray(2);
          state = 'headers';
        }
        if (state === 'headers') {
          const at = pending.indexOf('\r\n\r\n');
          if (at < 0) return;
          const headers = pending.subarray(0, at).toString('utf8');
          const match = /name="([^"]*)"/.exec(headers);
          name = match ? match[1] : '';
          pending = pending.subarray(at + 4);
          state = 'value';
        }
        if (state === 'done' || state === 'broken') return;
      }
    };

    const consume = (bytes) => {
      if (bytes.length === 0) return;
      if (name === 'snip') {
        feedSnip(bytes.toString('latin1'), false);
      } else if (valueBytes < MAX_FORM_BYTES) {
        value.push(Buffer.from(bytes));
        valueBytes += bytes.length;
      }
    };

    req.on('data', (chunk) => {
      result.bodyBytes += chunk.length;
      pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
      advance(false);
    });
    req.on('end', () => {
      advance(true);
      resolve(result);
    });
    req.on('error', reject);
  });
}

function parseForm(body) {
  // The service reads "+" as a space, as PHP does.
  const fields = {};
  for (const pair of body.toString('latin1').split('&')) {
    if (pair === '') continue;
    const at = pair.indexOf('=');
    const rawName = at < 0 ? pair : pair.slice(0, at);
    const rawValue = at < 0 ? '' : pair.slice(at + 1);
    const decode = (text) => {
      try {
        return decodeURIComponent(text.replace(/\+/g, ' '));
      } catch {
        return null;
      }
    };
    fields[decode(rawName) ?? rawName] = decode(rawValue);
  }
  return fields;
}

// The fault for this request, if one is armed; counts it down.
function takeFault(scope, endpoint, method = null) {
  const faults = scopeOf(scope).faults;
  const at = faults.findIndex((f) => f.endpoint === endpoint && (!f.method || f.method === method));
  if (at < 0) return null;
  const fault = faults[at];
  if (fault.skip > 0) {
    fault.skip -= 1;
    return null;
  }
  if (typeof fault.times === 'number') {
    fault.times -= 1;
    if (fault.times <= 0) faults.splice(at, 1);
  }
  return fault;
}

function replyWithFault(req, res, fault) {
  if (fault.hold !== undefined) {
    const gate = gateOf(fault.scope, String(fault.hold));
    const go = () => replyWithFault(req, res, { ...fault, hold: undefined });
    if (gate.open) return go();
    gate.waiters.push(go);
    return;
  }
  if (fault.drop) {
    req.socket.destroy();
    return;
  }
  if (fault.trickleMs > 0) return trickle(res, fault);
  const send = () => {
    const body =
      fault.bodyBase64 !== undefined ? Buffer.from(fault.bodyBase64, 'base64') : Buffer.from(fault.body ?? '', 'utf8');
    res.writeHead(fault.status ?? 200, {
      'Content-Type': fault.contentType ?? 'text/plain; charset=utf-8',
      'Content-Length': body.length,
      ...(fault.headers ?? {}),
    });
    res.end(body);
  };
  if (fault.stallMs === -1) return; // never answers
  if (fault.stallMs > 0) setTimeout(send, fault.stallMs);
  else send();
}

// A server that is alive but all but stalled: the status and headers at
// once, then one byte of body every `trickleMs`, for as long as the client
// stays (never a complete reply).
function trickle(res, fault) {
  res.writeHead(fault.status ?? 200, {
    'Content-Type': fault.contentType ?? 'text/plain; charset=utf-8',
    ...(fault.headers ?? {}),
  });
  res.flushHeaders();
  const timer = setInterval(() => res.write('.'), fault.trickleMs);
  res.on('close', () => clearInterval(timer));
}

async function handleSnip(req, res) {
  const type = req.headers['content-type'] ?? '';
  const match = /^multipart\/form-data;\s*boundary=(.+)$/.exec(type);
  let parsed = { fields: {}, snip: null, bodyBytes: 0, wellFormed: false };
  if (match) parsed = await readMultipart(req, match[1]);
  else parsed.bodyBytes = (await readAll(req, MAX_FORM_BYTES)).size;
  const scope = parsed.fields.apiKey ?? '';
  const record = {
    endpoint: '/quibra/quibra.php',
    method: req.method,
    headers: headersOf(req.headers),
    fields: parsed.fields,
    snip: parsed.snip,
    bodyBytes: parsed.bodyBytes,
    wellFormed: parsed.wellFormed,
    at: Date.now(),
  };
  scopeOf(scope).requests.push(record);
  const fault = takeFault(scope, '/quibra/quibra.php');
  if (fault) return replyWithFault(req, res, fault);
  if (req.headers['x-quibra-secret'] !== secret) {
    return json(res, 403, { success: false, message: 'Forbidden' });
  }
  if (!parsed.wellFormed || !parsed.snip || !parsed.snip.validBase64) {
    return json(res, 400, { success: false, message: 'Malformed upload.' });
  }
  const id = randomUUID().replace(/-/g, '').slice(0, 12);
  return json(res, 200, { success: true, url: `${baseURL}/s/${id}` });
}

async function handleForm(req, res, endpoint) {
  const { body } = await readAll(req, MAX_FORM_BYTES);
  const fields = parseForm(body);
  const scope = req.headers['x-quibra-api-key'] ?? fields.apikey ?? fields.apiKey ?? '';
  scopeOf(scope).requests.push({
    endpoint,
    method: req.method,
    headers: headersOf(req.headers),
    rawBody: body.toString('latin1'),
    fields,
    at: Date.now(),
  });
  const fault = takeFault(scope, endpoint);
  if (fault) return replyWithFault(req, res, fault);
  switch (endpoint) {
    case '/api/video-upload-begin.php': {
      const guid = fields.video_guid || randomUUID();
      const grant = issueGrant(scope, guid);
      return json(res, 200, {
        status: 'success',
        video_guid: guid,
        library_id: grant.library,
        tus_endpoint: `${tusURL}/tus/files`,
        authorization_signature: grant.signature,
        authorization_expire: grant.expire,
        claim_token: fields.claim_token || randomUUID(),
      });
    }
    case '/api/video-upload-complete.php': {
      // Only a video whose every byte is on the host is complete.
      const file = tusFileOf(fields.video_guid ?? '');
      if (!file || file.offset !== file.length) return json(res, 200, { status: 'error', message: 'Upload incomplete.' });
      return json(res, 200, { status: 'success', video_url: `${baseURL}/v/${fields.video_guid}` });
    }
    case '/api/video-status.php':
      if (!fields.unique_id) return json(res, 404, { status: 'error', message: 'Video not found.' });
      return json(res, 200, { status: 'success', encode_progress: 100, ready: true, failed: false });
    case '/api/app-exchange.php':
      if (!/^[0-9a-f]{64}$/.test(fields.token ?? '')) return json(res, 200, { success: false, message: 'Bad token.' });
      return json(res, 200, { success: true, apiKey: `key-${fields.token.slice(0, 16)}` });
    default:
      return json(res, 200, { success: true });
  }
}

async function handleControl(req, res, url) {
  if (url.pathname === '/_control/health') {
    res.writeHead(200, { 'Content-Type': 'text/plain' });
    return res.end('ok');
  }
  if (url.pathname === '/_control/requests' && req.method === 'GET') {
    return json(res, 200, scopeOf(url.searchParams.get('scope')).requests);
  }
  if (url.pathname === '/_control/held' && req.method === 'GET') {
    const gate = gateOf(url.searchParams.get('scope'), url.searchParams.get('hold') ?? '');
    return json(res, 200, { held: gate.waiters.length });
  }
  if (url.pathname === '/_control/tus-file' && req.method === 'GET') {
    const file = tusFileOf(url.searchParams.get('guid') ?? '');
    if (!file) return json(res, 404, { error: 'no such upload' });
    return json(res, 200, { ...file, sha256: await sha256Of(file.path) });
  }
  const { body } = await readAll(req, MAX_FORM_BYTES);
  let command;
  try {
    command = JSON.parse(body.toString('utf8') || '{}');
  } catch {
    return json(res, 400, { error: 'not JSON' });
  }
  if (url.pathname === '/_control/faults' && req.method === 'POST') {
    if (typeof command.endpoint !== 'string') return json(res, 400, { error: 'endpoint missing' });
    scopeOf(command.scope).faults.push({ ...command });
    return json(res, 200, { ok: true });
  }
  if (url.pathname === '/_control/grants' && req.method === 'POST') {
    if (typeof command.ttl === 'number') grantTtl.set(command.scope ?? '', command.ttl);
    if (command.revoke) for (const grant of grants.values()) if (grant.scope === (command.scope ?? '')) grant.revoked = true;
    return json(res, 200, { ok: true });
  }
  if (url.pathname === '/_control/tus-restart' && req.method === 'POST') {
    await restartTusHost(Number(command.downMs ?? 0));
    return json(res, 200, { ok: true });
  }
  if (url.pathname === '/_control/release' && req.method === 'POST') {
    if (typeof command.hold !== 'string') return json(res, 400, { error: 'hold missing' });
    openGate(gateOf(command.scope, command.hold));
    return json(res, 200, { ok: true });
  }
  if (url.pathname === '/_control/reset' && req.method === 'POST') {
    scopes.delete(command.scope ?? '');
    for (const [key, gate] of gates) {
      if (gate.scope !== (command.scope ?? '')) continue;
      openGate(gate);
      gates.delete(key);
    }
    return json(res, 200, { ok: true });
  }
  return json(res, 404, { error: 'unknown control path' });
}

const FORM_ENDPOINTS = new Set([
  '/api/video-upload-begin.php',
  '/api/video-upload-complete.php',
  '/api/video-status.php',
  '/api/update_video_app.php',
  '/api/save_snip.php',
  '/api/app-exchange.php',
]);

const server = http.createServer(async (req, res) => {
  try {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname.startsWith('/_control/')) return await handleControl(req, res, url);
    if (req.method === 'POST' && url.pathname === '/quibra/quibra.php') return await handleSnip(req, res);
    if (req.method === 'POST' && FORM_ENDPOINTS.has(url.pathname)) return await handleForm(req, res, url.pathname);
    if (req.method === 'GET' && url.pathname.startsWith('/v/')) return hostedVideoPage(req, res, url);
    return json(res, 404, { success: false, message: 'Not found.' });
  } catch (error) {
    if (!res.headersSent) json(res, 500, { success: false, message: 'Internal error.' });
    else res.destroy();
    process.stderr.write(`service: ${error?.stack ?? error}\n`);
  }
});
server.requestTimeout = 0;
server.headersTimeout = 60_000;

// The hosted page of an uploaded video (the link complete answers with):
// a small HTML page whose title and marker element name the video, with a
// script that fills in one line and ends the title in " — ready", so a
// viewer with JavaScript on shows it.
// "?hang=1" accepts the request and never answers.
// "?to=ADDRESS&via=link|window|form|redirect" leads away from the page: the
// whole page is one link to ADDRESS (a new window's with "window", a form
// posted there with "form"), or the request is redirected there.
function hostedVideoPage(req, res, url) {
  if (url.searchParams.get('hang') === '1') return;
  const to = url.searchParams.get('to');
  const via = url.searchParams.get('via') ?? 'link';
  if (to && via === 'redirect') {
    res.writeHead(302, { Location: to, 'Content-Length': 0 });
    return res.end();
  }
  const guid = url.pathname.slice(3).replace(/[^A-Za-z0-9_-]/g, '');
  const href = (to ?? '').replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');
  const cover = 'position:fixed;inset:0;display:block;width:100%;height:100%;opacity:0.3;background:#fff;border:0';
  const away = !to ? ''
    : via === 'form' ? `<form method="post" action="${href}"><input type="hidden" name="a" value="1"><button id="away" style="${cover}">Away</button></form>`
    : `<a id="away" href="${href}"${via === 'window' ? ' target="_blank"' : ''} style="${cover}">Away</a>`;
  const html = `<!doctype html><html><head><meta charset="utf-8"><title>Quibra video ${guid}</title>
<style>body{margin:0;font:15px sans-serif;background:#101216;color:#e8e8ee;display:flex;flex-direction:column;
align-items:center;justify-content:center;height:100vh}#player{width:70%;aspect-ratio:16/9;border-radius:8px;
background:linear-gradient(135deg,#2b59ff,#8a2be2);display:flex;align-items:center;justify-content:center;font-size:40px}
</style></head><body><main id="quibra-hosted-video" data-guid="${guid}"><div id="player">&#9654;</div>
<p id="script-line">JavaScript is off.</p></main>${away}
<script>document.getElementById('script-line').textContent = 'Hosted video ${guid}';
document.title += ' — ready';</script></body></html>`;
  res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': Buffer.byteLength(html) });
  res.end(html);
}

// The upload created for a video: its declared length, the bytes stored.
function tusFileOf(guid) {
  const id = uploadsByGuid.get(guid);
  if (!id) return null;
  const file = path.join(tusDir, id);
  if (!existsSync(file)) return null;
  let length = null;
  try {
    length = JSON.parse(readFileSync(`${file}.json`, 'utf8')).size ?? null;
  } catch {
    length = null;
  }
  return { id, path: file, length, offset: statSync(file).size };
}

function sha256Of(file) {
  return new Promise((resolve, reject) => {
    const hash = createHash('sha256');
    createReadStream(file)
      .on('data', (chunk) => hash.update(chunk))
      .on('end', () => resolve(hash.digest('hex')))
      .on('error', reject);
  });
}

// Reads a request body up to `limit` bytes kept; with `dropAfter`, closes
// the connection once that many bytes have arrived.
function readBody(req, limit, dropAfter = null) {
  return new Promise((resolve) => {
    const chunks = [];
    let size = 0;
    let done = false;
    req.on('data', (chunk) => {
      if (done) return;
      if (size < limit) chunks.push(chunk.subarray(0, Math.max(0, limit - size)));
      size += chunk.length;
      if (dropAfter !== null && size >= dropAfter) {
        done = true;
        req.socket.destroy();
        resolve(null);
      }
    });
    req.on('end', () => {
      if (!done) resolve(Buffer.concat(chunks));
    });
    req.on('error', () => {
      if (!done) resolve(null);
    });
    req.on('close', () => {
      if (!done && !req.complete) resolve(null);
    });
  });
}

// A scripted answer of the video host.
async function tusFault(req, res, fault, uploadId) {
  if (fault.dropAfterBytes !== undefined) {
    await readBody(req, 0, fault.dropAfterBytes);
    return;
  }
  const keep = fault.acceptBytes ?? 0;
  const body = await readBody(req, keep);
  if (body === null) return;
  if (fault.acceptBytes !== undefined && uploadId) {
    // As the file store keeps it: the bytes in the file, the offset its size.
    const file = path.join(tusDir, uploadId);
    appendFileSync(file, body);
    const headers = { 'Tus-Resumable': '1.0.0', 'Upload-Offset': String(statSync(file).size), ...(fault.headers ?? {}) };
    fault = { status: 204, ...fault, headers };
  }
  if (fault.drop) return req.socket.destroy();
  replyWithFault(req, res, { contentType: 'text/plain', ...fault });
}

async function handleTus(req, res) {
  const check = checkGrant(webHeaders(req.headers));
  const scope = check.scope ?? '';
  const uploadId = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname.split('/')[3] ?? '');
  scopeOf(scope).requests.push({
    endpoint: '/tus/files',
    method: req.method,
    headers: headersOf(req.headers),
    at: Date.now(),
    connection: connectionIds.get(req.socket) ?? 0,
  });
  const fault = check.scope !== null ? takeFault(scope, '/tus/files', req.method) : null;
  if (fault) return tusFault(req, res, fault, uploadId);
  if (check.status !== 0) {
    // Refused before the body is read (onIncomingRequest would do the
    // same), but the body is drained first, as a front server does: a
    // client still sending would otherwise see a reset, not the answer.
    await readBody(req, 0);
    return replyWithFault(req, res, { status: check.status, body: check.status === 401 ? 'Authorization expired.\n' : 'Forbidden.\n' });
  }
  return tus.handle(req, res);
}

const tusConnections = new Set();
// Each connection to the host numbered as it opens, so that a client's
// requests can be told apart by the connection they came over.
const connectionIds = new WeakMap();
let connectionCount = 0;
const tusHost = http.createServer(async (req, res) => {
  try {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (!url.pathname.startsWith('/tus/files')) return json(res, 404, { error: 'not found' });
    return await handleTus(req, res);
  } catch (error) {
    if (!res.headersSent) json(res, 500, { error: 'internal' });
    else res.destroy();
    process.stderr.write(`tus host: ${error?.stack ?? error}\n`);
  }
});
tusHost.requestTimeout = 0;
tusHost.on('connection', (socket) => {
  tusConnections.add(socket);
  connectionIds.set(socket, ++connectionCount);
  socket.on('close', () => tusConnections.delete(socket));
});

const listenTus = (port) =>
  new Promise((resolve, reject) => {
    tusHost.once('error', reject);
    tusHost.listen(port, '127.0.0.1', () => {
      tusHost.off('error', reject);
      resolve(tusHost.address().port);
    });
  });

// Stops the host the hard way (every transfer cut), then starts a new
// @tus/server over the same store on the same port.
async function restartTusHost(downMs) {
  const { port } = tusHost.address();
  const closed = new Promise((resolve) => tusHost.close(resolve));
  for (const socket of tusConnections) socket.destroy();
  await closed;
  if (downMs > 0) await new Promise((resolve) => setTimeout(resolve, downMs));
  tus = makeTusServer();
  await listenTus(port);
}

const tusPort = await listenTus(0);
tusURL = `http://127.0.0.1:${tusPort}`;

server.listen(0, '127.0.0.1', () => {
  const { port } = server.address();
  baseURL = `http://127.0.0.1:${port}`;
  if (portFile) {
    // Written whole, so a reader never sees half an address.
    writeFileSync(`${portFile}.tmp`, `${baseURL}\n`);
    renameSync(`${portFile}.tmp`, portFile);
  }
  process.stdout.write(`listening ${baseURL}\n`);
});

const stop = () => {
  server.close();
  server.closeAllConnections?.();
  tusHost.close();
  for (const socket of tusConnections) socket.destroy();
  if (ownsDataDir) rmSync(dataDir, { recursive: true, force: true });
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
