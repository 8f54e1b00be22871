// The portal's side of the kiosk's request hash: does this request come from the school's
// exam kiosk? No dependencies beyond Node's own crypto module.
//
//   import { verifyRequest } from './portal-check/index.mjs';
//   const url = `https://${req.headers.host}${req.url}`;  // the address as the kiosk sent it
//   if (!verifyRequest(KEY, url, req.headers['x-quorvane-request-hash'])) refuse();
import { createHmac, timingSafeEqual } from 'node:crypto';

export const HEADER = 'X-Quorvane-Request-Hash';

// Lower case for ASCII letters only, as the kiosk does; other characters stay as they are.
const asciiLower = (text) => text.replace(/[A-Z]+/g, (letters) => letters.toLowerCase());

function isDefaultPort(scheme, port) {
  if (port === '') return true;
  if (!/^[0-9]+$/.test(port)) return false;
  const digits = port.replace(/^0+/, '');
  return (scheme === 'https' && digits === '443') || (scheme === 'http' && digits === '80');
}

// The absolute address the hash binds: scheme and host in lower case, a default port and any
// user name dropped, "/" for an empty path, path and query byte for byte, no fragment.
// null for anything but an http or https address with a host.
export function requestAddress(url) {
  if (typeof url !== 'string') return null;
  const hash = url.indexOf('#');
  if (hash >= 0) url = url.slice(0, hash);
  const separator = url.indexOf('://');
  if (separator < 0) return null;
  const scheme = asciiLower(url.slice(0, separator));
  if (scheme !== 'http' && scheme !== 'https') return null;
  let rest = url.slice(separator + 3);
  const end = rest.search(/[/?]/);
  let authority = end < 0 ? rest : rest.slice(0, end);
  rest = end < 0 ? '' : rest.slice(end);
  const at = authority.lastIndexOf('@');
  if (at >= 0) authority = authority.slice(at + 1);
  const colon = authority.lastIndexOf(':');
  if (colon >= 0 && colon > authority.lastIndexOf(']') &&
      isDefaultPort(scheme, authority.slice(colon + 1))) {
    authority = authority.slice(0, colon);
  }
  if (authority === '') return null;
  return `${scheme}://${asciiLower(authority)}${rest.startsWith('/') ? '' : '/'}${rest}`;
}

// The header's value for a request to `url`: lower-case hex of HMAC-SHA256(key, address);
// null when the address is not one the kiosk signs.
export function requestHash(key, url) {
  const address = requestAddress(url);
  if (address === null) return null;
  return createHmac('sha256', key).update(address, 'utf8').digest('hex');
}

// True when `header` (the request's X-Quorvane-Request-Hash) is the hash of `url` under the
// school's key. Compared in constant time; false for a missing or malformed header.
export function verifyRequest(key, url, header) {
  if (typeof key !== 'string' || key === '' || typeof header !== 'string') return false;
  const expected = requestHash(key, url);
  if (expected === null || !/^[0-9a-f]{64}$/.test(header)) return false;
  return timingSafeEqual(Buffer.from(expected, 'ascii'), Buffer.from(header, 'ascii'));
}
